/*
 * Builds the requests for the server's actions, sends them with retries and turns the replies into
 * body text or envelope data. call_text_in_module puts together the URL, headers and body and
 * hands them to send_with_retries; call_value_in_module adds the envelope check on top. The token
 * is read when a request is built, so set_token affects later calls only. Copies of a client share
 * the agent and the pacing but hold their own token.
 */
#include "net/api_client.h"

#include "net/reply_reading.h"
#include "net/text_codec.h"

namespace varnel::net {

// pacing must not be null, because the retry loop uses it unchecked; with_token fills it in.
ApiClient::ApiClient(std::string base_url, std::optional<std::string> token,
                     std::shared_ptr<HttpAgent> agent, std::shared_ptr<const RetryPacing> pacing)
    : base_url_(std::move(base_url)),
      token_(std::move(token)),
      agent_(std::move(agent)),
      pacing_(std::move(pacing)) {}

ApiClient ApiClient::with_token(std::string_view base_url, std::optional<std::string> token) {
  return with_token(base_url, std::move(token), RetryPacing::system());
}

ApiClient ApiClient::with_token(std::string_view base_url, std::optional<std::string> token,
                                std::shared_ptr<const RetryPacing> pacing) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  // Cutting the trailing slashes matters because action_url adds its own: "host//" becomes "host".
  // A null pacing is replaced by the system one.
  return ApiClient(std::string(base_url), std::move(token), std::make_shared<HttpAgent>(),
                   pacing ? std::move(pacing) : RetryPacing::system());
}

std::string ApiClient::action_url(std::string_view module, std::string_view action) const {
  std::string url;
  // The fixed parts take 28 characters (13, 1 and 14), so 32 is enough to build the URL in one
  // allocation. Query pairs added later may make it grow.
  url.reserve(base_url_.size() + module.size() + action.size() + 32);
  url.append(base_url_).append("/api.php?mod=").append(module).append("/").append(action);
  url.append("&area=frontend");
  return url;
}

ApiResult<std::string> ApiClient::send_with_retries(const HttpRequest& request,
                                                    std::string_view action) const {
  // The loop needs no end condition, as every path without a retry left returns. With max_retries_
  // at 3, a lasting 503 is sent four times: retries 0 to 2 wait and go on, retry 3 returns the
  // error.
  for (std::uint32_t retries = 0;; ++retries) {
    const bool may_retry = retries < max_retries_;
    HttpOutcome outcome = agent_->send(request);
    if (auto* failure = std::get_if<TransportError>(&outcome)) {
      if (!may_retry) return ApiError(ApiError::Network{std::move(failure->message)});
    } else {
      auto& response = std::get<HttpResponse>(outcome);
      const bool server_failure = response.status >= 500 && response.status <= 599;
      // A 404 returns at once without a retry. A server failure on the last attempt also comes
      // here and is mapped like other statuses from 400 up; anything below 400 counts as success.
      if (!(server_failure && may_retry)) {
        if (response.status >= 400) return failure_response_error(action, response);
        return body_string(std::move(response));
      }
    }
    // Reached only when another attempt will follow, with the wait worked out from the retry
    // number, starting at 0, and a random draw.
    pacing_->sleep(retry_wait(retries, pacing_->random()));
  }
}

ApiResult<nlohmann::json> ApiClient::call_value_in_module(
    std::string_view module, HttpMethod method, std::string_view action, const QueryPairs& query,
    const std::optional<nlohmann::json>& body, bool authenticated) const {
  auto text = call_text_in_module(module, method, action, query, body, authenticated);
  if (!text) return std::move(text).error();
  return parse_envelope(*text);
}

ApiResult<std::string> ApiClient::call_text_in_module(std::string_view module, HttpMethod method,
                                                      std::string_view action,
                                                      const QueryPairs& query,
                                                      const std::optional<nlohmann::json>& body,
                                                      bool authenticated) const {
  HttpRequest request;
  request.method = method;
  request.url = action_url(module, action);
  for (const auto& [name, value] : query)
    request.url.append("&").append(form_encode(name)).append("=").append(form_encode(value));
  // Without a held token, an authenticated call is still sent, just without the header.
  if (authenticated && token_) request.headers.emplace_back("Authorization", "Bearer " + *token_);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    // The replace handler puts the Unicode replacement character in place of invalid UTF-8, where
    // the default handler would throw.
    request.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return send_with_retries(request, action);
}

}  // namespace varnel::net
