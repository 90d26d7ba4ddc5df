// The client of one support server: base URL, bearer token, shared HTTP agent and the request
// engine with its retries, plus one method per server action.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/read.h"
#include "models/agent.h"
#include "models/assistant.h"
#include "models/department.h"
#include "models/kb.h"
#include "models/message.h"
#include "models/push.h"
#include "models/session.h"
#include "models/theme.h"
#include "net/api_error.h"
#include "net/api_result.h"
#include "net/download.h"
#include "net/http_agent.h"
#include "net/reply_reading.h"
#include "net/responses.h"
#include "net/retry_pacing.h"

namespace varnel::net {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// A plain value: copies share the HTTP agent (and with it the connections) and the pacing.
class ApiClient {
 public:
  // Every trailing "/" of base_url is removed; the token is kept as given.
  static ApiClient with_token(std::string_view base_url, std::optional<std::string> token);
  static ApiClient with_token(std::string_view base_url, std::optional<std::string> token,
                              std::shared_ptr<const RetryPacing> pacing);

  const std::string& base_url() const { return base_url_; }
  const std::optional<std::string>& token() const { return token_; }
  void set_token(std::optional<std::string> token) { token_ = std::move(token); }
  const std::shared_ptr<HttpAgent>& agent() const { return agent_; }
  std::uint32_t max_retries() const { return max_retries_; }
  const std::shared_ptr<const RetryPacing>& pacing() const { return pacing_; }

  // "<base_url>/api.php?mod=<module>/<action>&area=frontend".
  std::string action_url(std::string_view module, std::string_view action) const;

  // The engine: sends the action with retries, checks status and envelope, and returns the
  // envelope's data. The bearer token goes along when `authenticated` and a token is held.
  ApiResult<nlohmann::json> call_value_in_module(std::string_view module, HttpMethod method,
                                                 std::string_view action, const QueryPairs& query,
                                                 const std::optional<nlohmann::json>& body,
                                                 bool authenticated) const;

  // The engine without the envelope check: the body text of the success response.
  ApiResult<std::string> call_text_in_module(std::string_view module, HttpMethod method,
                                             std::string_view action, const QueryPairs& query,
                                             const std::optional<nlohmann::json>& body,
                                             bool authenticated) const;

  // The engine with module "support-external" and the bearer token; the data read as T.
  template <class T>
  ApiResult<T> get(std::string_view action, const QueryPairs& query = {}) const;
  template <class T>
  ApiResult<T> post(std::string_view action, const nlohmann::json& body) const;

  // Sessions and conversation.
  ApiResult<models::SessionListResponse> session_list(std::string_view list_type,
                                                      std::int64_t department_id) const;
  ApiResult<models::GetSessionResponse> get_session(std::int64_t session_id) const;
  ApiResult<std::vector<models::Message>> poll_messages(std::int64_t session_id,
                                                        std::int64_t after_id) const;
  ApiResult<models::Message> send_agent_message(std::int64_t session_id, std::string_view body,
                                                std::string_view message_type) const;
  ApiResult<void> assign_to_me(std::int64_t session_id) const;
  ApiResult<void> close_session(std::int64_t session_id) const;
  ApiResult<void> transfer(std::int64_t session_id, std::int64_t agent_id) const;
  ApiResult<responses::CustomerHistoryResponse> customer_history(std::int64_t session_id) const;
  ApiResult<std::vector<models::AgentUser>> list_agents() const;
  ApiResult<models::AIResponse> ai_suggest(std::int64_t session_id) const;
  ApiResult<models::AIResponse> ai_summarize(std::int64_t session_id) const;

  // Knowledge base.
  ApiResult<std::vector<models::KBArticle>> kb_articles(std::int64_t session_id) const;
  ApiResult<std::vector<models::KBArticle>> kb_search(std::string_view q, std::int64_t limit) const;
  // "status" and "search" go out only when not empty.
  ApiResult<models::KBListResponse> kb_list(std::int64_t page, std::int64_t per_page,
                                            std::int64_t category_id, std::string_view status,
                                            std::string_view search) const;
  // Reads the data's "article" object when there is one, else the data itself.
  ApiResult<models::KBArticle> kb_get(std::int64_t id) const;
  ApiResult<std::vector<models::KBCategory>> kb_categories() const;
  ApiResult<void> kb_vote(std::int64_t id, bool helpful) const;
  ApiResult<void> kb_increment_views(std::int64_t id) const;

  // Canned responses and departments.
  ApiResult<std::vector<models::CannedResponse>> list_canned() const;
  ApiResult<std::int64_t> save_canned(std::int64_t id, std::string_view shortcut,
                                      std::string_view title, std::string_view body,
                                      std::string_view category) const;
  ApiResult<void> delete_canned(std::int64_t id) const;
  ApiResult<std::vector<models::Department>> list_departments() const;
  ApiResult<std::int64_t> save_department(std::int64_t id, std::string_view name,
                                          std::string_view description, bool is_active,
                                          std::int64_t sort_order, bool auto_assign) const;
  ApiResult<void> delete_department(std::int64_t id) const;
  ApiResult<models::DepartmentMembersResponse> list_department_members(std::int64_t id) const;
  ApiResult<void> save_department_members(std::int64_t id,
                                          std::span<const std::int64_t> user_ids) const;

  // Account, presence and theme.
  // Password sign-in: a form body without bearer token; a 401 is read for a two-step state.
  // A blank totp_code and an approval_client that is no valid attempt id are left out.
  ApiResult<models::AuthToken> auth_login(std::string_view username, std::string_view password,
                                          std::string_view device_name, std::string_view platform,
                                          std::optional<std::string_view> totp_code,
                                          std::optional<std::string_view> approval_client) const;
  // Sign-out: an empty JSON object as body.
  ApiResult<void> auth_logout() const;
  ApiResult<void> auth_revoke(std::int64_t token_id) const;
  ApiResult<std::vector<models::AgentTokenInfo>> auth_tokens() const;
  ApiResult<models::MeResponse> me() const;
  ApiResult<models::AgentStatus> status_get() const;
  ApiResult<void> status_set(models::AgentStatus status) const;
  // Never carries the bearer token.
  ApiResult<models::ThemeConfig> theme() const;

  // Push.
  ApiResult<models::PushConfig> push_config() const;
  ApiResult<void> push_register(std::string_view push_token, std::string_view push_platform,
                                std::optional<std::string_view> device_name,
                                std::optional<std::string_view> push_env) const;
  ApiResult<void> push_update(std::string_view old_push_token, std::string_view new_push_token,
                              std::string_view push_platform) const;
  ApiResult<void> push_unregister(std::string_view push_token) const;
  // The one POST without any body.
  ApiResult<void> push_badge_reset() const;

  // Files. The download runs on the client's connections with limits of its own (no overall
  // time limit, 256 MiB at most) and stays below base_url; see net/download.h. The upload steps
  // belong to upload::upload_file.
  ApiResult<std::string> download_file(std::string_view file_url,
                                       std::optional<std::uint64_t> expected_size) const;
  // The same download handed to `sink` as it arrives; the result is the body's length.
  ApiResult<std::uint64_t> download_to(std::string_view file_url,
                                       std::optional<std::uint64_t> expected_size,
                                       const DownloadSink& sink) const;
  ApiResult<responses::UploadInitResponse> upload_init(std::int64_t session_id,
                                                       std::string_view filename,
                                                       std::uint64_t total_size,
                                                       std::string_view checksum,
                                                       std::string_view mime_type) const;
  // One attempt; multipart body with a fresh boundary.
  ApiResult<responses::UploadChunkResponse> upload_chunk(std::string_view upload_id,
                                                         std::uint64_t chunk_index,
                                                         std::string_view chunk_checksum,
                                                         std::span<const std::uint8_t> chunk) const;
  ApiResult<responses::UploadFinalizeResponse> upload_finalize(std::string_view upload_id) const;
  ApiResult<void> upload_abort(std::string_view upload_id) const;

  // Sends a prepared request with the engine's retry rule: transport failures and statuses
  // 500-599 are tried again, up to max_retries times. Returns the body text of a success
  // response, or the error (failure statuses mapped for `action`).
  ApiResult<std::string> send_with_retries(const HttpRequest& request,
                                           std::string_view action) const;

 private:
  ApiClient(std::string base_url, std::optional<std::string> token,
            std::shared_ptr<HttpAgent> agent, std::shared_ptr<const RetryPacing> pacing);

  std::string base_url_;
  std::optional<std::string> token_;
  std::shared_ptr<HttpAgent> agent_;
  std::uint32_t max_retries_ = 3;
  std::shared_ptr<const RetryPacing> pacing_;
};

inline constexpr std::string_view kSupportModule = "support-external";
inline constexpr std::string_view kPushModule = "push_service";

// The data read as record T; a reading fault is Decoding with the reader's text.
template <class T>
ApiResult<T> read_data(const nlohmann::json& data) {
  auto record = json::read<T>(data);
  if (!record) return ApiError(ApiError::Decoding{std::move(record).error()});
  return std::move(record).value();
}

// The envelope's data read as record T, as parse_envelope and read_data would give it. A
// well-formed success is read straight from the text; anything else (a refused text, a failed
// envelope, a reading fault) goes the way of the tree, whose errors are the contract.
template <class T>
ApiResult<T> read_envelope(const std::string& text) {
  {
    json::FastDocument doc;
    T record{};
    if (doc.parse(text, text.capacity() - text.size() >= json::kFastReadPadding) &&
        read_fast_envelope(doc, record)) {
      return record;
    }
  }
  auto data = parse_envelope(text);
  if (!data) return std::move(data).error();
  return read_data<T>(*data);
}

template <class T>
ApiResult<T> ApiClient::get(std::string_view action, const QueryPairs& query) const {
  auto text =
      call_text_in_module(kSupportModule, HttpMethod::Get, action, query, std::nullopt, true);
  if (!text) return std::move(text).error();
  return read_envelope<T>(*text);
}

template <class T>
ApiResult<T> ApiClient::post(std::string_view action, const nlohmann::json& body) const {
  auto text = call_text_in_module(kSupportModule, HttpMethod::Post, action, {}, body, true);
  if (!text) return std::move(text).error();
  return read_envelope<T>(*text);
}

}  // namespace varnel::net
