/*
 * Fetches one resource from the open web into memory and gives back its body or an ApiError. The
 * address is checked before any request, and redirect targets go through the same check. The size
 * limit works twice: against the length the server declares, once the response head is in, and
 * against the body itself. Fetches share no state here except the agent they are given, which may
 * be the one from shared_web_agent.
 */
#include "net/web_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <exception>

namespace varnel::net {
namespace {

// Owns a curl URL handle, freed in the destructor, so an instance must not be copied. The handle
// is null when curl_url runs out of memory, which the user of the struct has to check first.
struct ParsedUrl {
  CURLU* handle = curl_url();
  ~ParsedUrl() { curl_url_cleanup(handle); }
  bool has(CURLUPart part) const {
    char* out = nullptr;
    if (curl_url_get(handle, part, &out, 0) != CURLUE_OK) return false;
    const bool present = out != nullptr && *out != '\0';
    curl_free(out);
    return present;
  }
  std::string get(CURLUPart part) const {
    char* out = nullptr;
    if (curl_url_get(handle, part, &out, 0) != CURLUE_OK || out == nullptr) return {};
    std::string text(out);
    curl_free(out);
    return text;
  }
};

std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

ApiError too_large(std::uint64_t limit) {
  return ApiError::Server{"Bild zu groß (mehr als " + std::to_string(limit) + " Bytes)"};
}

std::optional<std::uint64_t> declared_length(const HttpResponse& head) {
  const auto value = head.header("content-length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  // The whole value must be a number that fits 64 bits; for "12a" or an overflow no length is
  // known, and the limit on the body decides alone.
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

}  // namespace

bool is_public_web_url(std::string_view url) {
  // curl copies the text; a NUL inside would cut it short.
  if (url.find('\0') != std::string_view::npos) return false;
  ParsedUrl parsed;
  if (!parsed.handle) return false;
  // With flags 0 curl guesses no scheme, so "example.com/a.png" is refused here.
  if (curl_url_set(parsed.handle, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return false;
  const std::string scheme = lower_ascii(parsed.get(CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") return false;
  if (!parsed.has(CURLUPART_HOST)) return false;
  return !parsed.has(CURLUPART_USER) && !parsed.has(CURLUPART_PASSWORD) &&
         !parsed.has(CURLUPART_OPTIONS);
}

HttpSettings web_fetch_settings() {
  HttpSettings settings;
  settings.total_timeout = std::chrono::seconds(30);
  settings.connect_timeout = std::chrono::seconds(10);
  settings.stall_timeout = std::chrono::seconds(10);
  settings.max_redirects = 5;
  settings.decode_gzip = false;
  return settings;
}

ApiResult<std::string> fetch_web_resource(const HttpAgent& agent, std::string_view url,
                                          std::uint64_t max_bytes, const HttpSettings& settings) {
  const std::string address(url);
  if (!is_public_web_url(address))
    return ApiError(ApiError::Network{"Adresse nicht abrufbar (nur http und https): " + address});
  const std::uint64_t limit = std::min(max_bytes, kLargestWebFetch);
  HttpSettings bounded = settings;
  bounded.max_body_bytes = static_cast<std::size_t>(limit);

  HttpRequest request;
  request.method = HttpMethod::Get;
  request.url = address;
  // Asks for an unencoded body, since web_fetch_settings turns gzip decoding off.
  request.headers.emplace_back("Accept-Encoding", "identity");
  request.allow_redirect = [](const std::string& target) { return is_public_web_url(target); };

  bool declared_too_large = false;
  HttpOutcome outcome;
  try {
    outcome = agent.send(
        request,
        [&](const HttpResponse& head) {
          const auto length = declared_length(head);
          // A length equal to the limit passes. Error replies are not turned away here, so a long
          // declared error page does not hide its status.
          declared_too_large = head.status < 300 && length && *length > limit;
          return !declared_too_large;
        },
        bounded);
  } catch (const std::exception& fault) {
    return ApiError(ApiError::Network{address + ": " + fault.what()});
  }
  if (auto* transport = std::get_if<TransportError>(&outcome))
    return ApiError(ApiError::Network{std::move(transport->message)});
  auto& response = std::get<HttpResponse>(outcome);
  if (declared_too_large || response.body_too_long) return ApiError(too_large(limit));
  // The order matters: 404 has to come before the general range check, and a body that broke off
  // counts only once the status is a success.
  if (response.status == 404) return ApiError(ApiError::NotFound{"Bild nicht gefunden (404)"});
  if (response.status < 200 || response.status > 299)
    return ApiError(
        ApiError::Server{"Bild nicht abrufbar (HTTP " + std::to_string(response.status) + ")"});
  if (response.body_error)
    return ApiError(ApiError::Network{"Bild lesen: " + *response.body_error});
  return std::move(response.body);
}

const HttpAgent& shared_web_agent() {
  // A local static is initialised once even when several threads make the first call together, so
  // they all get the same agent.
  static const HttpAgent* agent = new HttpAgent(web_fetch_settings());
  return *agent;
}

}  // namespace varnel::net
