// One HTTP client instance on libcurl: a shared connection pool, built-in TLS roots, limits,
// gzip and redirects that never carry a bearer token to another origin.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varnel::net {

struct HttpSettings {
  // Limit for one whole request, redirects and body included; zero means none.
  std::chrono::milliseconds total_timeout{60'000};
  std::chrono::milliseconds connect_timeout{30'000};
  // Fails a transfer during which no byte arrived for this long; zero means none.
  std::chrono::milliseconds stall_timeout{0};
  int max_redirects = 5;
  // A body longer than this is a read failure of the response.
  std::size_t max_body_bytes = 10'485'760;
  // Ask for gzip and decode it; off, the body arrives exactly as the server sends it.
  bool decode_gzip = true;
};

enum class HttpMethod { Get, Post };

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  HttpHeaders headers;
  // Absent: a request without body (a POST then sends "Content-Length: 0").
  std::optional<std::string> body;
  // Asked before each redirect is followed, with the absolute target; false refuses it.
  std::function<bool(const std::string& url)> allow_redirect;
};

struct HttpResponse;
// Sees the status and headers of a final (non-redirect) response before its body is read;
// false stops the transfer there and the response comes back with body_error set.
using HeadCheck = std::function<bool(const HttpResponse& head)>;

// A response whose status line and headers arrived. The body holds the bytes as received (gzip
// decoded); when it could not be read in full, body_error describes why.
struct HttpResponse {
  long status = 0;
  HttpHeaders headers;
  std::string body;
  std::optional<std::string> body_error;
  // Set with body_error when the body was longer than the agent's limit.
  bool body_too_long = false;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Takes the body of a success (status 200-299) piece by piece as it arrives, in place of
// HttpResponse::body; false stops the transfer, which then ends like a failed body read.
using BodySink = std::function<bool(std::string_view piece)>;

// A failure before any final status arrived: address, connection, TLS, time-out, bad URL,
// refused redirect.
struct TransportError {
  std::string message;
};

using HttpOutcome = std::variant<HttpResponse, TransportError>;

// Thread-safe; copies of a shared_ptr to one agent share its connections, DNS cache and TLS
// sessions. Trusts exactly trusted_root_store() as it stands when each TLS connection is set
// up; nothing from the system store.
class HttpAgent {
 public:
  explicit HttpAgent(HttpSettings settings = {});
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  // Sends the request, following redirects; blocks until the exchange is over.
  // An "Authorization" header goes only to the origin (scheme, host, port) of request.url, a
  // request with a body never follows a redirect to another origin, and a redirect from https
  // to http is refused. Every failure text is valid UTF-8.
  HttpOutcome send(const HttpRequest& request, const HeadCheck& check_head = {}) const;
  // The same on the same connections with other settings for this request; with a sink, the
  // body of a success goes there (within settings.max_body_bytes) and not into the response.
  HttpOutcome send(const HttpRequest& request, const HeadCheck& check_head,
                   const HttpSettings& settings, const BodySink& sink = {}) const;

  const HttpSettings& settings() const { return settings_; }

 private:
  struct Pool;
  HttpSettings settings_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace varnel::net
