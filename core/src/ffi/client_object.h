// FfiClient: one server and one sign-in behind one lock, offering every server operation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ffi/api_error.h"
#include "ffi/guarded.h"
#include "ffi/records.h"
#include "net/api_client.h"

namespace varnel::ffi {

// A result or the declared error of a server operation.
template <class T>
using Outcome = std::variant<T, FfiApiError>;
// The outcome of a server operation without result: empty on success.
using Failure = std::optional<FfiApiError>;

// Every operation runs on its caller's thread. The lock is held only while the guarded client is
// copied or its token replaced; each exchange runs on its own snapshot with no lock held, so
// several operations on one object run in parallel.
class FfiClient {
 public:
  // The base URL loses its trailing "/" characters; an empty token is a present, empty token.
  FfiClient(std::string_view base_url, std::optional<std::string> token);
  explicit FfiClient(net::ApiClient api);

  // A private copy of the guarded client for one operation (shares the HTTP agent).
  net::ApiClient snapshot();

  std::optional<std::string> token();
  void set_token(std::optional<std::string> token);
  std::string base_url();

  // Sign-in and account. A successful sign-in stores its token before returning; logout removes
  // the stored token whatever the server answers.
  Outcome<FfiAuth> auth_login(std::string_view username, std::string_view password,
                              std::string_view device_name, std::string_view platform,
                              std::optional<std::string> totp_code,
                              std::optional<std::string> approval_client);
  Failure logout();
  Outcome<std::vector<FfiAgentTokenInfo>> auth_tokens();
  Failure auth_revoke(std::int64_t token_id);
  Outcome<FfiMe> me();
  Outcome<FfiTheme> theme();

  // Presence and statistics.
  Outcome<std::string> status_get();
  Failure status_set(std::string_view status);
  Outcome<FfiStats> stats_all();

  // Sessions and messages.
  Outcome<FfiSessionList> session_list(std::string_view list_type, std::int64_t department_id);
  Outcome<FfiGetSession> get_session(std::int64_t session_id);
  Outcome<std::vector<FfiMessage>> poll_messages(std::int64_t session_id, std::int64_t after_id);
  Outcome<FfiMessage> send_agent_message(std::int64_t session_id, std::string_view body,
                                         std::string_view message_type);
  Failure assign_to_me(std::int64_t session_id);
  Failure transfer(std::int64_t session_id, std::int64_t agent_id);
  Failure close_session(std::int64_t session_id);
  Outcome<FfiCustomerHistory> customer_history(std::int64_t session_id);
  Outcome<std::vector<FfiAgentUser>> list_agents();
  Outcome<FfiAiResult> ai_suggest(std::int64_t session_id);
  Outcome<FfiAiResult> ai_summarize(std::int64_t session_id);

  // Knowledge base.
  Outcome<std::vector<FfiKbArticle>> kb_articles(std::int64_t session_id);
  Outcome<std::vector<FfiKbArticle>> kb_search(std::string_view q, std::int64_t limit);
  Outcome<FfiKbList> kb_list(std::int64_t page, std::int64_t per_page, std::int64_t category_id,
                             std::string_view status, std::string_view search);
  Outcome<FfiKbArticle> kb_get(std::int64_t id);
  Outcome<std::vector<FfiKbCategory>> kb_categories();
  Failure kb_vote(std::int64_t id, bool helpful);
  Failure kb_increment_views(std::int64_t id);

  // Canned responses and departments.
  Outcome<std::vector<FfiCannedResponse>> list_canned();
  Outcome<std::int64_t> save_canned(std::int64_t id, std::string_view shortcut,
                                    std::string_view title, std::string_view body,
                                    std::string_view category);
  Failure delete_canned(std::int64_t id);
  Outcome<std::vector<FfiDepartment>> list_departments();
  Outcome<std::int64_t> save_department(std::int64_t id, std::string_view name,
                                        std::string_view description, bool is_active,
                                        std::int64_t sort_order, bool auto_assign);
  Failure delete_department(std::int64_t id);
  Outcome<FfiDepartmentMembers> list_department_members(std::int64_t id);
  Failure save_department_members(std::int64_t id, std::span<const std::int64_t> user_ids);

  // Push.
  Outcome<FfiPushConfig> push_config();
  Failure push_register(std::string_view push_token, std::string_view platform,
                        std::optional<std::string> device_name,
                        std::optional<std::string> push_env);
  Failure push_update(std::string_view old_push_token, std::string_view new_push_token,
                      std::string_view platform);
  Failure push_unregister(std::string_view push_token);
  Failure push_badge_reset();

  // Files: the stored file's path (invalid UTF-8 replaced), and the message of an upload.
  Outcome<std::string> save_attachment(std::string_view file_url,
                                       const std::optional<std::string>& file_name,
                                       std::optional<std::int64_t> expected_size,
                                       const std::string& dir);
  Outcome<FfiMessage> upload_attachment(std::int64_t session_id,
                                        std::span<const std::uint8_t> file_data,
                                        std::string_view filename);

 private:
  Guarded<net::ApiClient> api_;
};

// The status text of a presence: "online", "away", or "offline" for anything else.
std::string status_text(models::AgentStatus status);
// Exactly "online" and "away" name those; every other text is offline.
models::AgentStatus status_from_text(std::string_view text);
// Counts bot, queued and active sessions; a present queue_count wins for the queued figure.
FfiStats count_stats(const models::SessionListResponse& reply);

}  // namespace varnel::ffi
