// Chunked upload of a file into a chat session: checks, announcement, checksummed chunks,
// finalisation, and one abort after any failure past the announcement.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "json/result.h"
#include "models/message.h"
#include "net/api_error.h"
#include "net/api_result.h"
#include "net/responses.h"

namespace varnel::net {
class ApiClient;
}

namespace varnel::net::upload {

inline constexpr std::uint64_t kLargestUpload = 27'262'976;  // 26 MiB
inline constexpr std::int64_t kDefaultChunkSize = 524'288;   // 512 KiB
// A server that asks for more chunks than the file fills gets at most this many empty ones.
inline constexpr std::uint64_t kMaxTrailingEmptyChunks = 16;

struct UploadError {
  struct TooLarge {
    std::uint64_t size = 0;
    bool operator==(const TooLarge&) const = default;
  };
  struct ExtensionNotAllowed {
    std::string extension;
    bool operator==(const ExtensionNotAllowed&) const = default;
  };
  struct Api {
    net::ApiError error;
    bool operator==(const Api&) const = default;
  };
  std::variant<TooLarge, ExtensionNotAllowed, Api> value;
  bool operator==(const UploadError&) const = default;
};

// Uploads the file and returns the chat message the server created for it.
json::Result<models::Message, UploadError> upload_file(const net::ApiClient& api,
                                                       std::int64_t session_id,
                                                       std::span<const std::uint8_t> bytes,
                                                       std::string_view filename);

// The text after the last ".", ASCII letters lower-cased; none without a "." or text after it.
std::optional<std::string> extension(std::string_view filename);
// The extension when it is one of the allowed ones.
std::optional<std::string> allowed_extension(std::string_view filename);
// MIME type of an allowed extension; "application/octet-stream" for any other.
std::string_view mime_type_for(std::string_view extension);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Sends one chunk up to three times (waits of 500 ms and 1 s in between).
net::ApiResult<net::responses::UploadChunkResponse> upload_chunk_with_retry(
    const net::ApiClient& api, std::string_view upload_id, std::uint64_t chunk_index,
    std::string_view chunk_checksum, std::span<const std::uint8_t> chunk);

// How many chunks of what size the file goes in: the server's chunk size (512 KiB when it names
// none), its chunk count when it names one, but never fewer chunks than the file needs and never
// more than kMaxTrailingEmptyChunks beyond that.
struct ChunkPlan {
  std::uint64_t chunk_size = 0;
  std::uint64_t count = 0;
  // Bytes [first, second) of a file of `size` bytes that chunk `index` carries.
  std::pair<std::uint64_t, std::uint64_t> bounds(std::uint64_t index, std::uint64_t size) const;
};
ChunkPlan plan_chunks(std::uint64_t size, std::int64_t chunk_size,
                      std::optional<std::int64_t> total_chunks);

}  // namespace varnel::net::upload
