// Password sign-in: a form body through the engine's retry loop, 401 read for a two-step state.
#include "json/decoders.h"
#include "net/api_client.h"
#include "net/reply_reading.h"
#include "net/text_codec.h"
#include "varnel/login/attempt_id.h"

namespace varnel::net {
namespace {

// The separator depends on the form being empty: the first call writes "a=b", the second adds
// "&c=d".
void add_field(std::string& form, std::string_view name, std::string_view value) {
  if (!form.empty()) form.push_back('&');
  form.append(form_encode(name)).append("=").append(form_encode(value));
}

}  // namespace

// Sending, opening the envelope and reading the token can each fail, and the first failure is
// returned unchanged.
ApiResult<models::AuthToken> ApiClient::auth_login(
    std::string_view username, std::string_view password, std::string_view device_name,
    std::string_view platform, std::optional<std::string_view> totp_code,
    std::optional<std::string_view> approval_client) const {
  std::string form;
  add_field(form, "username", username);
  add_field(form, "password", password);
  add_field(form, "device_name", device_name);
  add_field(form, "platform", platform);
  if (totp_code) {
    // A code of blanks only is left out, so no empty totp_code field is sent.
    const auto code = json::trim_unicode_space(*totp_code);
    if (!code.empty()) add_field(form, "totp_code", code);
  }
  if (approval_client) {
    // Text that does not parse as an attempt id is dropped without an error; a parsed one is sent
    // as text() gives it, not as the caller wrote it.
    if (const auto attempt = login::AttemptId::from_string(*approval_client))
      add_field(form, "approval_client", attempt->text());
  }

  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = action_url(kSupportModule, "auth_login");
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  // HttpAgent::send refuses to redirect a request with a body to another origin, which keeps the
  // password from going there.
  request.body = std::move(form);

  auto text = send_with_retries(request, "auth_login");
  if (!text) return std::move(text).error();
  auto data = parse_envelope(*text);
  if (!data) return std::move(data).error();
  return read_data<models::AuthToken>(*data);
}

}  // namespace varnel::net
