// Account, presence, theme and push actions.
#include "net/action_support.h"

namespace varnel::net {

using detail::member;
using detail::nothing;
using Json = nlohmann::json;

// Sends an empty object, so the request has a JSON content type and the body "{}". The method is
// const and leaves the held token in place; a caller that wants it gone uses set_token.
ApiResult<void> ApiClient::auth_logout() const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "auth_logout", {},
                                      Json::object(), true));
}

ApiResult<void> ApiClient::auth_revoke(std::int64_t token_id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "auth_revoke", {},
                                      Json{{"token_id", token_id}}, true));
}

// The lambda returns a reference on purpose: member then moves the list out of the reply record.
// Returning by value would copy the list first.
ApiResult<std::vector<models::AgentTokenInfo>> ApiClient::auth_tokens() const {
  return member(
      get<responses::TokensResponse>("auth_tokens"), [](auto& r) -> auto& { return r.tokens; });
}

ApiResult<models::MeResponse> ApiClient::me() const {
  return get<models::MeResponse>("me");
}

ApiResult<models::AgentStatus> ApiClient::status_get() const {
  return member(
      get<models::StatusResponse>("status_get"), [](auto& r) -> auto& { return r.status; });
}

ApiResult<void> ApiClient::status_set(models::AgentStatus status) const {
  // The text starts as "offline" and is replaced only for Online and Away, so any other status
  // value goes out as "offline".
  std::string_view text = "offline";
  if (status == models::AgentStatus::Online) text = "online";
  if (status == models::AgentStatus::Away) text = "away";
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "status_set", {},
                                      Json{{"status", text}}, true));
}

// Calls the engine directly because get always asks for the bearer token. An engine or envelope
// error is passed on as it is; data that does not fit ThemeConfig becomes a Decoding error.
ApiResult<models::ThemeConfig> ApiClient::theme() const {
  auto data =
      call_value_in_module(kSupportModule, HttpMethod::Get, "theme", {}, std::nullopt, false);
  if (!data) return std::move(data).error();
  return read_data<models::ThemeConfig>(*data);
}

ApiResult<models::PushConfig> ApiClient::push_config() const {
  return get<models::PushConfig>("push_config");
}

ApiResult<void> ApiClient::push_register(std::string_view push_token,
                                         std::string_view push_platform,
                                         std::optional<std::string_view> device_name,
                                         std::optional<std::string_view> push_env) const {
  // app_id is fixed for this client. The two optional values are added only when present, and a
  // present but empty text is still sent: device_name "" gives "device_name":"", while nullopt
  // leaves the key out.
  Json body{{"push_token", push_token}, {"push_platform", push_platform}, {"app_id", "support"}};
  if (device_name) body["device_name"] = *device_name;
  if (push_env) body["push_env"] = *push_env;
  // Push registration goes to the push_service module, which get and post cannot reach because
  // they fix the module to support-external.
  return nothing(
      call_value_in_module(kPushModule, HttpMethod::Post, "push_register", {}, body, true));
}

// Sends the old and the new token in one request, so the caller must keep the old one until this
// call has succeeded.
ApiResult<void> ApiClient::push_update(std::string_view old_push_token,
                                       std::string_view new_push_token,
                                       std::string_view push_platform) const {
  return nothing(call_value_in_module(kPushModule, HttpMethod::Post, "push_update", {},
                                      Json{{"old_push_token", old_push_token},
                                           {"new_push_token", new_push_token},
                                           {"push_platform", push_platform}},
                                      true));
}

ApiResult<void> ApiClient::push_unregister(std::string_view push_token) const {
  return nothing(call_value_in_module(kPushModule, HttpMethod::Post, "push_unregister", {},
                                      Json{{"push_token", push_token}}, true));
}

// Passing nullopt rather than an empty object leaves out both the body and the Content-Type
// header.
ApiResult<void> ApiClient::push_badge_reset() const {
  return nothing(call_value_in_module(kPushModule, HttpMethod::Post, "push_badge_reset", {},
                                      std::nullopt, true));
}

}  // namespace varnel::net
