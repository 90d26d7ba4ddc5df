// Exported entries of FfiClient's two file operations.
#include <cstdint>
#include <optional>
#include <string>

#include "ffi/call.h"
#include "ffi/client_entry_support.h"
#include "ffi/client_object.h"
#include "varnel/core.h"

using namespace varnel::ffi;
using namespace varnel::ffi::client_entry;

// Files.

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, save_attachment)(
    VarnelFfiClient* object, ByteBuffer file_url, ByteBuffer file_name, ByteBuffer expected_size,
    ByteBuffer dir, CallStatus* call_status) {
  // All four arguments come as buffers, the size included, and are wrapped before the first lift
  // so that a failing one leaves none of the others behind.
  ArgBuffer file_url_arg(file_url);
  ArgBuffer file_name_arg(file_name);
  ArgBuffer expected_size_arg(expected_size);
  ArgBuffer dir_arg(dir);
  return declared<ByteBuffer>("save_attachment", object, call_status, [&](FfiClient& self) {
    std::string url = lift_string(file_url_arg, "file_url");
    auto name = lift_value<OptString>(file_name_arg, "file_name");
    // An optional number has no plain integer form at this boundary, so it is lifted from a
    // buffer; an absent size stays std::nullopt and is not turned into 0.
    auto size = lift_value<std::optional<std::int64_t>>(expected_size_arg, "expected_size");
    std::string folder = lift_string(dir_arg, "dir");
    return lowered(self.save_attachment(url, name, size, folder));
  });
}

// Uploads content held in memory; the caller passes the bytes themselves, not a path.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(fficlient, upload_attachment)(VarnelFfiClient* object,
                                                                         int64_t session_id,
                                                                         ByteBuffer file_data,
                                                                         ByteBuffer filename,
                                                                         CallStatus* call_status) {
  ArgBuffer file_data_arg(file_data);
  ArgBuffer filename_arg(filename);
  return declared<ByteBuffer>("upload_attachment", object, call_status, [&](FfiClient& self) {
    // `data` must stay alive until the upload has returned, because the client only receives a
    // span from bytes() and makes the request from it.
    LiftedBytes data = lift_bytes(file_data_arg, "file_data");
    std::string name = lift_string(filename_arg, "filename");
    return lowered(self.upload_attachment(session_id, data.bytes(), name));
  });
}
