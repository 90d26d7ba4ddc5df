/*
 * Converts arguments and results at the interface and turns failures into a call status. Lifting
 * takes the storage out of an ArgBuffer and throws a Fault naming the argument if the content is
 * malformed; the entry templates catch it and pass it to report_fault. Declared errors arrive
 * already serialised.
 */
#include "ffi/call.h"

#include <cstring>
#include <new>

#include "ffi/utf8.h"

namespace varnel::ffi {

ArgBuffer::~ArgBuffer() {
  // Adopting an inconsistent buffer would throw, and a throw from a destructor ends the process,
  // hence the check.
  if (!taken_ && ByteArray::consistent(buffer_)) {
    ByteArray dropped = ByteArray::adopt(buffer_);
  }
}

ByteArray ArgBuffer::take() {
  // Set before adopt, so that the destructor leaves the buffer alone even if adopt throws.
  taken_ = true;
  return ByteArray::adopt(buffer_);
}

void throw_argument_error(std::string_view arg, const std::string& reason) {
  std::string message = "Failed to convert arg '";
  message.append(arg);
  message.append("': ");
  message.append(reason);
  throw Fault(message);
}

std::string lift_string(ArgBuffer& buffer, std::string_view arg) {
  ByteArray storage = buffer.take();
  std::string text(reinterpret_cast<const char*>(storage.data()), storage.size());
  if (auto error = utf8_error(text)) throw_argument_error(arg, *error);
  return text;
}

bool lift_bool(std::int8_t value, std::string_view arg) {
  if (value != 0 && value != 1) throw_argument_error(arg, "unexpected byte for Boolean");
  return value == 1;
}

LiftedBytes lift_bytes(ArgBuffer& buffer, std::string_view arg) {
  LiftedBytes lifted;
  lifted.storage = buffer.take();
  try {
    Reader reader(lifted.storage.bytes());
    auto run = reader.read_byte_run();
    reader.finish();
    // Kept as an offset into the storage: the run follows its int32 length, so it starts at 4.
    lifted.offset = static_cast<std::size_t>(run.data() - lifted.storage.data());
    lifted.size = run.size();
  } catch (const LiftError& e) {
    throw_argument_error(arg, e.what());
  }
  return lifted;
}

ByteBuffer lower_string(std::string_view text) {
  return ByteArray::copy_of({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
      .release();
}

void report_fault(CallStatus* status, std::exception_ptr fault) noexcept {
  std::string_view message = kFaultWithoutDescription;
  std::string owned;
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    // Copying the text can itself run out of memory; the placeholder message then stays.
    try {
      owned = e.what();
      if (!owned.empty()) message = owned;
    } catch (...) {
    }
  } catch (...) {
  }
  log::error(message);
  if (status == nullptr) return;
  status->code = VARNEL_CALL_UNEXPECTED_ERROR;
  try {
    status->error_buf = lower_string(message);
  } catch (...) {
    // The code is already set, so the caller still sees the failure, only without text.
    status->error_buf = empty_buffer();
  }
}

void report_declared(CallStatus* status, ByteBuffer error) noexcept {
  if (status == nullptr) {
    // With no status to receive the error, adopting it into a local frees its storage.
    ByteArray dropped = ByteArray::adopt(error);
    return;
  }
  status->code = VARNEL_CALL_ERROR;
  status->error_buf = error;
}

}  // namespace varnel::ffi
