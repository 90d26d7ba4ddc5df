// Lifts arbitrary bytes through every entry that takes a buffer argument, and through the
// readers of each buffer argument type of the interface.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffi/call.h"
#include "ffi/codec.h"
#include "varnel/core.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Splits the input into pieces, each prefixed by one length byte; the last takes the rest.
std::vector<Bytes> split(const std::uint8_t* data, std::size_t size, std::size_t pieces) {
  // Gives exactly `pieces` entries however short the input is. With four pieces, the bytes 02 'a'
  // 'b' 09 'c' become "ab", "c" (the 9 is cut to the one byte left) and two empty pieces.
  std::vector<Bytes> out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i + 1 < pieces; ++i) {
    std::size_t len = pos < size ? data[pos++] : 0;
    // `pos` never passes `size`, so this subtraction cannot wrap; the cut keeps both the copy
    // below and the next round inside the input.
    if (len > size - pos) len = size - pos;
    out.emplace_back(data + pos, data + pos + len);
    pos += len;
  }
  out.emplace_back(data + pos, data + size);
  return out;
}

// The conversion reports into its own local status, so it cannot disturb the status that the
// surrounding call is about to fill.
ByteBuffer buffer(const Bytes& bytes) {
  CallStatus status{};
  return varnel_core_buffer_from_bytes(
      ByteView{static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
}

// Makes one status reusable for a series of calls: the error buffer is released on failure, then
// the whole status is cleared. Without the clearing, a stale code could lead the next settle to
// free the same error buffer again.
void settle(CallStatus& status) {
  if (status.code != 0) {
    CallStatus ignored{};
    varnel_core_buffer_free(status.error_buf, &ignored);
  }
  status = CallStatus{};
}

void drop(ByteBuffer result) {
  CallStatus ignored{};
  varnel_core_buffer_free(result, &ignored);
}

// LiftError is the expected refusal of malformed bytes. Any other exception leaves the function
// and ends the run as a finding.
template <class T>
void read_as(const Bytes& bytes) {
  try {
    (void)varnel::ffi::read_exactly<T>(bytes);
  } catch (const varnel::ffi::LiftError&) {
  }
}

}  // namespace

// The first byte picks the entry and the rest becomes its arguments, so an input without a first
// byte has nothing to run. A one-byte input still works: all four pieces are then empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  auto parts = split(data + 1, size - 1, 4);
  CallStatus status{};

  // The remainder covers 0 to 8, one value for each case; a first byte of 16, for example, selects
  // case 7.
  switch (selector % 9) {
    case 0: {  // readers of every buffer argument type
      read_as<std::optional<std::string>>(parts[0]);
      read_as<std::optional<std::int64_t>>(parts[1]);
      read_as<std::vector<std::int64_t>>(parts[2]);
      read_as<std::vector<std::uint8_t>>(parts[3]);
      // This path goes through the argument wrapper and signals refusal with Fault, not with the
      // LiftError that read_as catches.
      try {
        varnel::ffi::ArgBuffer arg(buffer(parts[3]));
        (void)varnel::ffi::lift_bytes(arg, "file_data");
      } catch (const varnel::ffi::Fault&) {
      }
      break;
    }
    case 1: {
      VarnelFfiAccounts* accounts =
          varnel_core_fn_constructor_ffiaccounts_from_json(buffer(parts[0]), &status);
      settle(status);
      // A refused constructor leaves no handle to release, and its error buffer has already been
      // settled.
      if (accounts == nullptr) break;
      // A method call uses up the handle it is given. Each call before the last therefore gets a
      // clone, and the original goes to to_json at the end; passing the original earlier would
      // leave the later calls with a spent handle.
      CallStatus clone_status{};
      varnel_core_fn_method_ffiaccounts_upsert_with_email(
          varnel_core_fn_clone_ffiaccounts(accounts, &clone_status), buffer(parts[0]),
          buffer(parts[1]), buffer(parts[2]), buffer(parts[3]), &status);
      settle(status);
      varnel_core_fn_method_ffiaccounts_upsert(
          varnel_core_fn_clone_ffiaccounts(accounts, &clone_status), buffer(parts[1]),
          buffer(parts[2]), buffer(parts[3]), &status);
      settle(status);
      varnel_core_fn_method_ffiaccounts_set_active(
          varnel_core_fn_clone_ffiaccounts(accounts, &clone_status), buffer(parts[2]), &status);
      settle(status);
      varnel_core_fn_method_ffiaccounts_remove(
          varnel_core_fn_clone_ffiaccounts(accounts, &clone_status), buffer(parts[3]), &status);
      settle(status);
      drop(varnel_core_fn_method_ffiaccounts_to_json(accounts, &status));  // consumes the last ref
      settle(status);
      break;
    }
    case 2:
      // Cases with a single call leave their status to the settle after the switch.
      drop(varnel_core_fn_func_login_qr(buffer(parts[0]), &status));
      break;
    case 3:
      drop(varnel_core_fn_func_login_texts(buffer(parts[0]), &status));
      break;
    case 4:
      drop(varnel_core_fn_func_normalize_base_url(buffer(parts[0]), &status));
      break;
    case 5:
      drop(varnel_core_fn_func_parse_pairing_uri(buffer(parts[0]), &status));
      break;
    case 6:
      // An empty host is refused before anything is sent, so only the lifting runs.
      drop(varnel_core_fn_func_redeem_pairing(buffer({}), buffer(parts[0]), buffer(parts[1]),
                                              buffer(parts[2]), buffer(parts[3]), &status));
      break;
    case 8: {  // a client method that works without the network
      VarnelFfiClient* client = varnel_core_fn_constructor_fficlient_new(buffer(parts[0]), &status);
      settle(status);
      if (client == nullptr) break;
      // As with the accounts, set_token gets a clone because the original handle is still needed
      // for reading the token back.
      CallStatus clone_status{};
      varnel_core_fn_method_fficlient_set_token(
          varnel_core_fn_clone_fficlient(client, &clone_status), buffer(parts[1]), &status);
      settle(status);
      drop(varnel_core_fn_method_fficlient_token(client, &status));  // consumes the last ref
      break;
    }
    case 7: {
      // A three-byte piece gives two counts of 3 beside a null pointer.
      ByteBuffer raw{parts[0].size(), parts[0].size(), nullptr};
      varnel_core_buffer_free(raw, &status);  // inconsistent unless empty: a fault, nothing freed
      break;
    }
  }
  // Releases the error of whichever case has not settled its last call; on an already cleared
  // status it frees nothing.
  settle(status);
  return 0;
}
