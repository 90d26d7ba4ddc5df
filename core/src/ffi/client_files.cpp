// FfiClient's file operations: attachment download into the cache, and chunked upload.
#include <string>
#include <utility>
#include <variant>

#include "cache/save_attachment.h"
#include "ffi/client_object.h"
#include "net/text_codec.h"
#include "net/upload.h"

namespace varnel::ffi {
namespace {

// Wraps a text in the Server kind. The converters below use it for failures that arose on this
// side too, so the kind alone does not tell where the error came from.
FfiApiError server_error(std::string detail) {
  FfiApiError error;
  error.kind = FfiApiError::Case::Server;
  error.detail = std::move(detail);
  return error;
}

// An API error keeps its own kind; a storage failure becomes a Server error with a readable text.
FfiApiError convert(cache::SaveError error) {
  if (auto* api = std::get_if<cache::SaveError::Api>(&error.value)) {
    return FfiApiError::from(std::move(api->error));
  }
  // Reached only when the error is not Api. A third alternative would make this std::get throw, so
  // it needs a branch above.
  return server_error("Datei konnte nicht abgelegt werden: " +
                      std::get<cache::SaveError::Store>(error.value).message);
}

// Size and extension refusals get a message with the offending value; what remains must be Api.
FfiApiError convert(net::upload::UploadError error) {
  if (auto* too_large = std::get_if<net::upload::UploadError::TooLarge>(&error.value)) {
    return server_error("Datei zu groß (" + std::to_string(too_large->size) + " Bytes, max " +
                        std::to_string(net::upload::kLargestUpload) + ")");
  }
  if (auto* refused = std::get_if<net::upload::UploadError::ExtensionNotAllowed>(&error.value)) {
    return server_error("Dateityp nicht erlaubt: ." + refused->extension);
  }
  return FfiApiError::from(std::move(std::get<net::upload::UploadError::Api>(error.value).error));
}

}  // namespace

Outcome<std::string> FfiClient::save_attachment(std::string_view file_url,
                                                const std::optional<std::string>& file_name,
                                                std::optional<std::int64_t> expected_size,
                                                const std::string& dir) {
  auto saved = cache::save_attachment(snapshot(), file_url, file_name, expected_size, dir);
  if (!saved) return convert(std::move(saved).error());
  // The conversion is lossy: bytes that are not valid UTF-8 do not survive unchanged.
  return net::utf8_lossy(*saved);
}

Outcome<FfiMessage> FfiClient::upload_attachment(std::int64_t session_id,
                                                 std::span<const std::uint8_t> file_data,
                                                 std::string_view filename) {
  // Works on a copy of the client, so a long upload does not hold the lock.
  auto uploaded = net::upload::upload_file(snapshot(), session_id, file_data, filename);
  if (!uploaded) return convert(std::move(uploaded).error());
  return FfiMessage::from(std::move(uploaded).value());
}

}  // namespace varnel::ffi
