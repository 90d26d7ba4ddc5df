/*
 * Turns the status left by a core entry into a normal return, an exception or the end of the
 * process. makeCoreCall hands each status to checkCallStatus, which also settles who releases the
 * error buffer. The two buffer functions are core calls themselves, made without a handler and
 * inside orFatal, so their failures never reach the caller as exceptions.
 */
#include "bindings/core_call.h"

#include <QByteArrayView>
#include <limits>

#include "bindings/binding_error.h"
#include "bindings/fatal.h"
#include "bindings/utf8.h"

namespace varnel::app::bindings {

void checkCallStatus(CoreLibrary& library, ErrorHandler handler, CallStatus& status) {
  switch (status.code) {
    case kCallSuccess:
      return;
    case kCallError:
      if (handler != nullptr) {
        // The handler takes over the buffer, so nothing here may release it as well.
        handler(library, status.error_buf);
        // A handler always throws; reaching here is a broken handler.
        fatalError("the declared-error handler returned without an error");
      }
      // Without a handler the payload's form is unknown, so it is given back unread.
      bufferFree(library, status.error_buf);
      throw BindingError::unexpectedCallError();
    case kCallUnexpectedError: {
      const ByteBuffer buf = status.error_buf;
      if (buf.len == 0) {
        // A zero length can still come with an allocation, which has to go back; a null pointer
        // must not.
        if (buf.data != nullptr) bufferFree(library, buf);
        throw BindingError::coreFault(QStringLiteral("The core failed without a message"));
      }
      if (buf.data == nullptr) {
        // Nothing was allocated, so there is nothing to give back; handing such a buffer to
        // buffer_free would itself be reported as a fault.
        throw BindingError::coreFault(QString());
      }
      // Decoding comes first because the bytes are gone once the buffer is released.
      QString message = decodeUtf8OrDie(buf.data, buf.len);
      bufferFree(library, buf);
      throw BindingError::coreFault(std::move(message));
    }
    case kCallCancelled:
      fatalError("Cancellation not supported yet");
    default:
      throw BindingError::unexpectedCallStatusCode();
  }
}

void fatalCallFailure(const std::exception& error) noexcept {
  // Gives, for example, "core call failed: BindingError.unexpectedNullPointer"; other exceptions
  // show their what() text.
  if (const auto* binding = dynamic_cast<const BindingError*>(&error)) {
    const std::string text = "core call failed: BindingError." + binding->caseName().toStdString();
    fatalError(text);
  }
  fatalError(std::string("core call failed: ") + error.what());
}

void fatalCallFailure() noexcept {
  fatalError("core call failed with an unknown error");
}

void bufferFree(CoreLibrary& library, ByteBuffer buffer) noexcept {
  orFatal([&] {
    makeCoreCall(library, nullptr,
                 [&](CallStatus* status) { library.entries().bufferFree(buffer, status); });
  });
}

ByteBuffer bufferFromBytes(CoreLibrary& library, const void* data, size_t len) noexcept {
  if (len > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    fatalError("a value is too large for the core interface (more than 2147483647 bytes)");
  }
  // The check above makes this narrowing lossless.
  const ByteView view{static_cast<int32_t>(len), static_cast<const uint8_t*>(data)};
  return orFatal([&] {
    return makeCoreCall(library, nullptr, [&](CallStatus* status) {
      return library.entries().bufferFromBytes(view, status);
    });
  });
}

}  // namespace varnel::app::bindings
