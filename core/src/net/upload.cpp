/*
 * Uploads a file in checksummed chunks and holds the ApiClient calls this takes. upload_file
 * refuses files by size and extension before any request, then announces the upload, sends the
 * planned chunks in order with retries, and finalises. The calls after the announcement carry the
 * upload id it returned. A failure among them triggers one abort request, and the caller gets the
 * error that caused it. Chunks are views into the caller's bytes until upload_chunk copies them
 * into a request body.
 */
#include "net/upload.h"

#include <algorithm>
#include <array>

#include "net/api_client.h"
#include "net/reply_reading.h"
#include "util/digest.h"
#include "util/os_random.h"

namespace varnel::net::upload {
namespace {

using net::ApiClient;
using net::ApiError;
using net::ApiResult;

struct AllowedType {
  std::string_view extension;
  std::string_view mime;
};

// Extensions must be lower case here, because allowed_extension compares them with a lower-cased
// one. The array size must match the entries: a larger one would add entries with empty text.
constexpr std::array<AllowedType, 13> kAllowed{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"zip", "application/zip"},
}};

json::Failure<UploadError> api_failure(ApiError error) {
  return json::Failure<UploadError>{UploadError{UploadError::Api{std::move(error)}}};
}

}  // namespace

std::optional<std::string> extension(std::string_view filename) {
  // "a.tar.GZ" gives "gz" and ".jpg" gives "jpg", while "photo." counts as having no extension.
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == filename.size()) return std::nullopt;
  std::string ext(filename.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::optional<std::string> allowed_extension(std::string_view filename) {
  auto ext = extension(filename);
  if (!ext) return std::nullopt;
  const bool allowed = std::any_of(kAllowed.begin(), kAllowed.end(),
                                   [&](const AllowedType& t) { return t.extension == *ext; });
  if (!allowed) return std::nullopt;
  return ext;
}

std::string_view mime_type_for(std::string_view ext) {
  for (const auto& type : kAllowed) {
    if (type.extension == ext) return type.mime;
  }
  return "application/octet-stream";
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  const auto digest = util::sha256(bytes);
  return util::to_hex(digest);
}

ChunkPlan plan_chunks(std::uint64_t size, std::int64_t chunk_size,
                      std::optional<std::int64_t> total_chunks) {
  ChunkPlan plan;
  // A size below 1 falls back to the default, which also keeps the divisions here and in bounds
  // from dividing by zero.
  plan.chunk_size = static_cast<std::uint64_t>(chunk_size >= 1 ? chunk_size : kDefaultChunkSize);
  // Rounds up without adding to size first, so nothing can overflow; an empty file still gets one
  // empty chunk. 1,000,000 bytes in chunks of 524,288 need 2.
  const std::uint64_t needed =
      std::max<std::uint64_t>(1, size / plan.chunk_size + (size % plan.chunk_size != 0));
  plan.count = needed;
  if (total_chunks && *total_chunks >= 1) {
    // With 2 chunks needed, a server count of 1 becomes 2, 5 stays 5 and 50 becomes 18.
    plan.count = std::clamp(static_cast<std::uint64_t>(*total_chunks), needed,
                            needed + kMaxTrailingEmptyChunks);
  }
  return plan;
}

// Needs a chunk_size of at least 1, as plan_chunks gives. For 1,000,000 bytes in chunks of
// 524,288, chunk 1 is [524288, 1000000) and chunk 2 is the empty range [1000000, 1000000).
std::pair<std::uint64_t, std::uint64_t> ChunkPlan::bounds(std::uint64_t index,
                                                          std::uint64_t size) const {
  // index * chunk_size, saturated at the file's end so no product can overflow.
  const std::uint64_t start = index > size / chunk_size ? size : std::min(index * chunk_size, size);
  const std::uint64_t end = start + std::min(chunk_size, size - start);
  return {start, end};
}

ApiResult<net::responses::UploadChunkResponse> upload_chunk_with_retry(
    const ApiClient& api, std::string_view upload_id, std::uint64_t chunk_index,
    std::string_view chunk_checksum, std::span<const std::uint8_t> chunk) {
  static constexpr std::array<std::chrono::milliseconds, 2> kWaits{std::chrono::milliseconds(500),
                                                                   std::chrono::milliseconds(1000)};
  auto reply = api.upload_chunk(upload_id, chunk_index, chunk_checksum, chunk);
  // Each pass waits and then sends the same chunk again, whatever kind of error came back; after
  // the second wait the last reply is returned, good or bad. The waits are fixed and have no
  // random part.
  for (const auto wait : kWaits) {
    if (reply) break;
    api.pacing()->sleep(wait);
    reply = api.upload_chunk(upload_id, chunk_index, chunk_checksum, chunk);
  }
  return reply;
}

json::Result<models::Message, UploadError> upload_file(const ApiClient& api,
                                                       std::int64_t session_id,
                                                       std::span<const std::uint8_t> bytes,
                                                       std::string_view filename) {
  const std::uint64_t size = bytes.size();
  // Checked first, so an oversized file is never hashed; a file of exactly kLargestUpload bytes
  // passes.
  if (size > kLargestUpload) return json::Failure<UploadError>{{UploadError::TooLarge{size}}};
  const auto ext = allowed_extension(filename);
  if (!ext) {
    return json::Failure<UploadError>{
        {UploadError::ExtensionNotAllowed{extension(filename).value_or("")}}};
  }

  auto init = api.upload_init(session_id, filename, size, sha256_hex(bytes), mime_type_for(*ext));
  // No abort here: without a reply there is no upload id to name in one.
  if (!init) return api_failure(std::move(init).error());
  const std::string upload_id = init->upload_id;

  // The abort's own result is dropped, so the caller sees the error that ended the upload.
  auto abort_with = [&](ApiError error) {
    (void)api.upload_abort(upload_id);
    return api_failure(std::move(error));
  };

  const ChunkPlan plan = plan_chunks(size, init->chunk_size, init->total_chunks);
  for (std::uint64_t index = 0; index < plan.count; ++index) {
    const auto [first, last] = plan.bounds(index, size);
    const auto chunk = bytes.subspan(first, last - first);
    auto reply = upload_chunk_with_retry(api, upload_id, index, sha256_hex(chunk), chunk);
    if (!reply) return abort_with(std::move(reply).error());
    // The server may report completion before the plan runs out, and the remaining chunks are then
    // not sent; running through the whole plan without that report still leads to finalisation.
    if (reply->complete) break;
  }

  auto finalized = api.upload_finalize(upload_id);
  if (!finalized) return abort_with(std::move(finalized).error());
  return std::move(finalized->message);
}

}  // namespace varnel::net::upload

namespace varnel::net {

ApiResult<responses::UploadInitResponse> ApiClient::upload_init(std::int64_t session_id,
                                                                std::string_view filename,
                                                                std::uint64_t total_size,
                                                                std::string_view checksum,
                                                                std::string_view mime_type) const {
  return post<responses::UploadInitResponse>("upload_init", {{"checksum", checksum},
                                                             {"filename", filename},
                                                             {"mime_type", mime_type},
                                                             {"session_id", session_id},
                                                             {"total_size", total_size}});
}

ApiResult<responses::UploadFinalizeResponse> ApiClient::upload_finalize(
    std::string_view upload_id) const {
  return post<responses::UploadFinalizeResponse>("upload_finalize", {{"upload_id", upload_id}});
}

ApiResult<void> ApiClient::upload_abort(std::string_view upload_id) const {
  auto data = call_value_in_module(kSupportModule, HttpMethod::Post, "upload_abort", {},
                                   nlohmann::json{{"upload_id", upload_id}}, true);
  if (!data) return std::move(data).error();
  return {};
}

// Sends one multipart/form-data request, three text fields followed by the chunk bytes. It makes a
// single attempt; repeating is left to upload_chunk_with_retry.
ApiResult<responses::UploadChunkResponse> ApiClient::upload_chunk(
    std::string_view upload_id, std::uint64_t chunk_index, std::string_view chunk_checksum,
    std::span<const std::uint8_t> chunk) const {
  // The boundary must not occur inside the chunk bytes, hence a random one for each request; a
  // retry gets a new one too.
  const std::string boundary = "----vrnboundary" + util::os_random_hex(12);
  std::string body;
  body.reserve(chunk.size() + 512);
  auto field = [&](std::string_view name, std::string_view value) {
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
    body.append(value).append("\r\n");
  };
  field("upload_id", upload_id);
  field("chunk_index", std::to_string(chunk_index));
  field("chunk_checksum", chunk_checksum);
  body.append("--").append(boundary).append("\r\n");
  body.append("Content-Disposition: form-data; name=\"chunk\"; filename=\"chunk\"\r\n");
  body.append("Content-Type: application/octet-stream\r\n\r\n");
  body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  // The line break before the last boundary belongs to the delimiter, not to the chunk, so the
  // chunk's checksum does not cover it; the closing "--" ends the body.
  body.append("\r\n--").append(boundary).append("--\r\n");

  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = action_url(kSupportModule, "upload_chunk");
  request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  if (token_) request.headers.emplace_back("Authorization", "Bearer " + *token_);
  request.body = std::move(body);

  auto outcome = agent_->send(request);
  // A transport error carries no HTTP response, so it must be handled before the std::get below,
  // which would throw on it.
  if (auto* transport = std::get_if<TransportError>(&outcome)) {
    return ApiError(ApiError::Network{std::move(transport->message)});
  }
  const auto& response = std::get<HttpResponse>(outcome);
  if (response.status >= 400) return failure_response_error("upload_chunk", response);
  auto text = body_string(response);
  if (!text) return std::move(text).error();
  auto data = parse_envelope(*text);
  if (!data) return std::move(data).error();
  return read_data<responses::UploadChunkResponse>(*data);
}

}  // namespace varnel::net
