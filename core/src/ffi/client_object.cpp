/*
 * Runs the client's operations against net::ApiClient and turns the replies into the records and
 * errors that cross the FFI boundary. A request works on a snapshot, a copy taken under the lock
 * of api_, so the lock is free while the network is busy and a token change reaches only later
 * snapshots. Replies then pass through convert_outcome when they carry a value, or convert_failure
 * when only success matters. The token is the one part of the shared client that these methods
 * change: set_token writes it, and auth_login and logout go through set_token.
 */
#include "ffi/client_object.h"

#include <utility>

#include "models/agent.h"
#include "models/session.h"

namespace varnel::ffi {
namespace {

// Converts the result of an ApiClient call: the value through `convert`, the error by kind.
template <class T, class Convert>
auto convert_outcome(net::ApiResult<T> result, Convert&& convert)
    -> Outcome<decltype(convert(std::move(result).value()))> {
  // The error is checked first, so `convert` runs only on a reply that holds a value.
  if (!result) return FfiApiError::from(std::move(result).error());
  return convert(std::move(result).value());
}

// Reverses the sense of the result: an empty return means success, and a value means the call
// failed.
Failure convert_failure(net::ApiResult<void> result) {
  if (!result) return FfiApiError::from(std::move(result).error());
  return std::nullopt;
}

// Converts records one to one and in order; an empty input gives an empty vector. The records are
// taken by value so that each can be moved from.
template <class Ffi, class Record>
std::vector<Ffi> convert_all(std::vector<Record> records) {
  std::vector<Ffi> out;
  out.reserve(records.size());
  for (auto& record : records) out.push_back(Ffi::from(std::move(record)));
  return out;
}

// Passes a list of records through Ffi::from, in server order.
template <class Ffi>
auto each_from() {
  return [](auto records) { return convert_all<Ffi>(std::move(records)); };
}

// Wraps Ffi::from in a generic lambda, because a function that may be overloaded or a template
// cannot be passed by name without picking one version.
template <class Ffi>
auto from() {
  return [](auto record) { return Ffi::from(std::move(record)); };
}

// The view points into the caller's string, so that optional must outlive the use of the result.
// An absent text stays absent and does not become an empty view.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

// Unknown is reported as "offline". The switch has no default, which lets a compiler warn when a
// new state is added and not handled.
std::string status_text(models::AgentStatus status) {
  switch (status) {
    case models::AgentStatus::Online:
      return "online";
    case models::AgentStatus::Away:
      return "away";
    case models::AgentStatus::Offline:
    case models::AgentStatus::Unknown:
      break;
  }
  return "offline";
}

// Exact, case-sensitive match with Offline as the fallback. The way there and back is not
// lossless: Unknown becomes "offline", which is read back as Offline.
models::AgentStatus status_from_text(std::string_view text) {
  if (text == "online") return models::AgentStatus::Online;
  if (text == "away") return models::AgentStatus::Away;
  return models::AgentStatus::Offline;
}

// Counts sessions by state; closed and unknown ones are skipped. With 3 bot, 2 queued, 1 active
// and 4 closed sessions, bot_active rises by 3 and active by 1, while queued is 2 unless the reply
// states its own number.
FfiStats count_stats(const models::SessionListResponse& reply) {
  FfiStats stats;
  std::int64_t queued = 0;
  for (const auto& session : reply.sessions) {
    switch (session.status) {
      case models::SessionStatus::Bot:
        ++stats.bot_active;
        break;
      case models::SessionStatus::Queue:
        ++queued;
        break;
      case models::SessionStatus::Active:
        ++stats.active;
        break;
      case models::SessionStatus::Closed:
      case models::SessionStatus::Unknown:
        break;
    }
  }
  // A count sent by the server wins over the one made here, even when it is 0. If it sends 7 while
  // the list shows 2 queued sessions, the result is 7.
  stats.queued = reply.queue_count.value_or(queued);
  return stats;
}

FfiClient::FfiClient(std::string_view base_url, std::optional<std::string> token)
    : api_(net::ApiClient::with_token(base_url, std::move(token))) {}

// Takes over a ready-made ApiClient with whatever address and token it already has.
FfiClient::FfiClient(net::ApiClient api) : api_(std::move(api)) {}

// Returns a copy, so the caller can run a slow request without blocking token() or set_token() on
// other threads.
net::ApiClient FfiClient::snapshot() {
  return api_.with([](const net::ApiClient& api) { return api; });
}

std::optional<std::string> FfiClient::token() {
  return api_.with([](const net::ApiClient& api) { return api.token(); });
}

void FfiClient::set_token(std::optional<std::string> token) {
  // The previous token is dropped after the lock is released.
  std::optional<std::string> previous = api_.with([&](net::ApiClient& api) {
    // Must be read before the next statement overwrites it; returning it carries the old value out
    // of the locked section.
    std::optional<std::string> old = api.token();
    api.set_token(std::move(token));
    return old;
  });
}

std::string FfiClient::base_url() {
  return api_.with([](const net::ApiClient& api) { return api.base_url(); });
}

Outcome<FfiAuth> FfiClient::auth_login(std::string_view username, std::string_view password,
                                       std::string_view device_name, std::string_view platform,
                                       std::optional<std::string> totp_code,
                                       std::optional<std::string> approval_client) {
  // The two optionals are parameters of this method, so the views into them stay valid for the
  // whole request.
  auto result = snapshot().auth_login(username, password, device_name, platform, view_of(totp_code),
                                      view_of(approval_client));
  // A failed login returns before set_token, so a token from an earlier login stays in place.
  if (!result) return FfiApiError::from(std::move(result).error());
  // Has to come before the next line, which moves the reply and could leave its token empty.
  set_token(result->token);
  return FfiAuth::from(std::move(result).value());
}

Failure FfiClient::logout() {
  // The snapshot is taken while the token is still set, as the sign-out request needs it.
  auto result = snapshot().auth_logout();
  // Clears the token whatever the server answered, so the client is signed out locally even if the
  // request failed; the error is still returned below.
  set_token(std::nullopt);
  return convert_failure(std::move(result));
}

Outcome<std::vector<FfiAgentTokenInfo>> FfiClient::auth_tokens() {
  return convert_outcome(snapshot().auth_tokens(), each_from<FfiAgentTokenInfo>());
}

Failure FfiClient::auth_revoke(std::int64_t token_id) {
  return convert_failure(snapshot().auth_revoke(token_id));
}

Outcome<FfiMe> FfiClient::me() {
  return convert_outcome(snapshot().me(), from<FfiMe>());
}

Outcome<FfiTheme> FfiClient::theme() {
  return convert_outcome(snapshot().theme(), from<FfiTheme>());
}

Outcome<std::string> FfiClient::status_get() {
  // status_text serves as the converter, so the caller gets a text and never the enum.
  return convert_outcome(snapshot().status_get(), status_text);
}

Failure FfiClient::status_set(std::string_view status) {
  return convert_failure(snapshot().status_set(status_from_text(status)));
}

Outcome<FfiStats> FfiClient::stats_all() {
  // Asks for the same listing as session_list and reduces it to numbers; the sessions themselves
  // are dropped.
  return convert_outcome(
      snapshot().session_list("all", 0),
      [](const models::SessionListResponse& reply) { return count_stats(reply); });
}

Outcome<FfiSessionList> FfiClient::session_list(std::string_view list_type,
                                                std::int64_t department_id) {
  return convert_outcome(snapshot().session_list(list_type, department_id), from<FfiSessionList>());
}

Outcome<FfiGetSession> FfiClient::get_session(std::int64_t session_id) {
  return convert_outcome(snapshot().get_session(session_id), from<FfiGetSession>());
}

Outcome<std::vector<FfiMessage>> FfiClient::poll_messages(std::int64_t session_id,
                                                          std::int64_t after_id) {
  return convert_outcome(snapshot().poll_messages(session_id, after_id), each_from<FfiMessage>());
}

Outcome<FfiMessage> FfiClient::send_agent_message(std::int64_t session_id, std::string_view body,
                                                  std::string_view message_type) {
  return convert_outcome(snapshot().send_agent_message(session_id, body, message_type),
                         from<FfiMessage>());
}

Failure FfiClient::assign_to_me(std::int64_t session_id) {
  return convert_failure(snapshot().assign_to_me(session_id));
}

Failure FfiClient::transfer(std::int64_t session_id, std::int64_t agent_id) {
  return convert_failure(snapshot().transfer(session_id, agent_id));
}

Failure FfiClient::close_session(std::int64_t session_id) {
  return convert_failure(snapshot().close_session(session_id));
}

Outcome<FfiCustomerHistory> FfiClient::customer_history(std::int64_t session_id) {
  // Built by hand because the sessions inside the reply need converting one by one, while
  // customer_id is copied as it is.
  return convert_outcome(
      snapshot().customer_history(session_id), [](net::responses::CustomerHistoryResponse reply) {
        return FfiCustomerHistory{reply.customer_id,
                                  convert_all<FfiSession>(std::move(reply.sessions))};
      });
}

Outcome<std::vector<FfiAgentUser>> FfiClient::list_agents() {
  return convert_outcome(snapshot().list_agents(), each_from<FfiAgentUser>());
}

Outcome<FfiAiResult> FfiClient::ai_suggest(std::int64_t session_id) {
  return convert_outcome(snapshot().ai_suggest(session_id), from<FfiAiResult>());
}

Outcome<FfiAiResult> FfiClient::ai_summarize(std::int64_t session_id) {
  return convert_outcome(snapshot().ai_summarize(session_id), from<FfiAiResult>());
}

Outcome<std::vector<FfiKbArticle>> FfiClient::kb_articles(std::int64_t session_id) {
  return convert_outcome(snapshot().kb_articles(session_id), each_from<FfiKbArticle>());
}

Outcome<std::vector<FfiKbArticle>> FfiClient::kb_search(std::string_view q, std::int64_t limit) {
  return convert_outcome(snapshot().kb_search(q, limit), each_from<FfiKbArticle>());
}

Outcome<FfiKbList> FfiClient::kb_list(std::int64_t page, std::int64_t per_page,
                                      std::int64_t category_id, std::string_view status,
                                      std::string_view search) {
  return convert_outcome(snapshot().kb_list(page, per_page, category_id, status, search),
                         from<FfiKbList>());
}

Outcome<FfiKbArticle> FfiClient::kb_get(std::int64_t id) {
  return convert_outcome(snapshot().kb_get(id), from<FfiKbArticle>());
}

Outcome<std::vector<FfiKbCategory>> FfiClient::kb_categories() {
  return convert_outcome(snapshot().kb_categories(), each_from<FfiKbCategory>());
}

Failure FfiClient::kb_vote(std::int64_t id, bool helpful) {
  return convert_failure(snapshot().kb_vote(id, helpful));
}

Failure FfiClient::kb_increment_views(std::int64_t id) {
  return convert_failure(snapshot().kb_increment_views(id));
}

Outcome<std::vector<FfiCannedResponse>> FfiClient::list_canned() {
  return convert_outcome(snapshot().list_canned(), each_from<FfiCannedResponse>());
}

Outcome<std::int64_t> FfiClient::save_canned(std::int64_t id, std::string_view shortcut,
                                             std::string_view title, std::string_view body,
                                             std::string_view category) {
  // The number needs no conversion, but convert_outcome expects a converter, so the lambda returns
  // it unchanged. save_department does the same.
  return convert_outcome(snapshot().save_canned(id, shortcut, title, body, category),
                         [](std::int64_t saved) { return saved; });
}

Failure FfiClient::delete_canned(std::int64_t id) {
  return convert_failure(snapshot().delete_canned(id));
}

Outcome<std::vector<FfiDepartment>> FfiClient::list_departments() {
  return convert_outcome(snapshot().list_departments(), each_from<FfiDepartment>());
}

Outcome<std::int64_t> FfiClient::save_department(std::int64_t id, std::string_view name,
                                                 std::string_view description, bool is_active,
                                                 std::int64_t sort_order, bool auto_assign) {
  return convert_outcome(
      snapshot().save_department(id, name, description, is_active, sort_order, auto_assign),
      [](std::int64_t saved) { return saved; });
}

Failure FfiClient::delete_department(std::int64_t id) {
  return convert_failure(snapshot().delete_department(id));
}

Outcome<FfiDepartmentMembers> FfiClient::list_department_members(std::int64_t id) {
  return convert_outcome(snapshot().list_department_members(id), from<FfiDepartmentMembers>());
}

// The span does not own the ids; they are read during the call, so the caller's storage must last
// until it returns.
Failure FfiClient::save_department_members(std::int64_t id,
                                           std::span<const std::int64_t> user_ids) {
  return convert_failure(snapshot().save_department_members(id, user_ids));
}

Outcome<FfiPushConfig> FfiClient::push_config() {
  return convert_outcome(snapshot().push_config(), from<FfiPushConfig>());
}

Failure FfiClient::push_register(std::string_view push_token, std::string_view platform,
                                 std::optional<std::string> device_name,
                                 std::optional<std::string> push_env) {
  // An absent device name or environment reaches the API as std::nullopt, through views into this
  // method's own parameters.
  return convert_failure(
      snapshot().push_register(push_token, platform, view_of(device_name), view_of(push_env)));
}

Failure FfiClient::push_update(std::string_view old_push_token, std::string_view new_push_token,
                               std::string_view platform) {
  return convert_failure(snapshot().push_update(old_push_token, new_push_token, platform));
}

// Leaves the stored sign-in token alone; the request itself goes out with that token if there is
// one.
Failure FfiClient::push_unregister(std::string_view push_token) {
  return convert_failure(snapshot().push_unregister(push_token));
}

Failure FfiClient::push_badge_reset() {
  return convert_failure(snapshot().push_badge_reset());
}

}  // namespace varnel::ffi
