#include "net/http_agent.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "json/fast_value.h"
#include "net/root_certs.h"
#include "net/text_codec.h"

namespace varnel::net {
namespace {

void init_curl_once() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Scheme, host and port of an absolute http(s) URL, lower-cased; the port defaults by scheme.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
    char* out = nullptr;
    if (curl_url_get(url, which, &out, flags) != CURLUE_OK) return std::nullopt;
    std::string text(out);
    curl_free(out);
    return text;
  }
};

// Parses an absolute URL; the error text says why it cannot be used.
std::variant<Origin, std::string> parse_origin(const std::string& text) {
  UrlHandle handle;
  if (!handle.url) return std::string("URL nicht lesbar");
  const CURLUcode rc = curl_url_set(handle.url, CURLUPART_URL, text.c_str(), 0);
  if (rc != CURLUE_OK) return std::string("URL nicht verwendbar: ") + curl_url_strerror(rc);
  Origin origin;
  origin.scheme = lower_ascii(handle.part(CURLUPART_SCHEME).value_or(""));
  origin.host = lower_ascii(handle.part(CURLUPART_HOST).value_or(""));
  origin.port = handle.part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  if (origin.scheme != "http" && origin.scheme != "https")
    return "nicht unterstütztes Schema: " + origin.scheme;
  if (origin.host.empty()) return std::string("URL ohne Host");
  return origin;
}

// The state one exchange (one hop) writes into from curl's callbacks.
struct Exchange {
  HttpResponse response;
  std::size_t limit = 0;
  const HeadCheck* check_head = nullptr;
  const BodySink* sink = nullptr;  // takes the body of a success instead of response.body
  std::uint64_t streamed = 0;
  bool headers_complete = false;
  bool over_limit = false;
  bool head_refused = false;
};

bool is_redirect(long status);

// Failure texts carry server bytes (a Location, a scheme, curl's echo of a URL): always made
// valid UTF-8 here, whatever the server sent.
TransportError transport_error(std::string_view why) {
  return TransportError{utf8_lossy(why)};
}

// Makes room for the body the response declares (within the limit), so large bodies are not
// copied again and again while they grow, and for the padding the JSON reader reads past the
// end of a text, so the body is read where it lies.
void reserve_declared_body(Exchange& ex) {
  const auto declared = ex.response.header("content-length");
  if (!declared) return;
  std::size_t length = 0;
  const auto [end, ec] =
      std::from_chars(declared->data(), declared->data() + declared->size(), length);
  if (ec == std::errc() && end == declared->data() + declared->size() && length <= ex.limit) {
    ex.response.body.reserve(length + json::kFastReadPadding);
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  try {
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      ex->response.headers.clear();
      ex->response.status = 0;
      ex->headers_complete = false;
      const auto space = line.find(' ');
      if (space != std::string_view::npos && line.size() >= space + 4) {
        long code = 0;
        std::from_chars(line.data() + space + 1, line.data() + space + 4, code);
        ex->response.status = code;
      }
    } else if (trim_blanks(line).empty()) {
      // End of a header block; 1xx blocks are interim.
      ex->headers_complete = ex->response.status >= 200;
      if (ex->headers_complete && ex->check_head && *ex->check_head &&
          !is_redirect(ex->response.status) && !(*ex->check_head)(ex->response)) {
        ex->head_refused = true;
        return 0;
      }
      const bool streamed = ex->sink && ex->response.status <= 299;
      if (ex->headers_complete && !streamed) reserve_declared_body(*ex);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      ex->response.headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
                                        std::string(trim_blanks(line.substr(colon + 1))));
    }
  } catch (...) {
    return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (ex->sink && ex->response.status >= 200 && ex->response.status <= 299) {
    if (ex->streamed + length > ex->limit) {
      ex->over_limit = true;
      return 0;
    }
    ex->streamed += length;
    try {
      return (*ex->sink)(std::string_view(data, length)) ? length : 0;
    } catch (...) {
      return 0;
    }
  }
  if (ex->response.body.size() + length > ex->limit) {
    ex->over_limit = true;
    return 0;
  }
  try {
    ex->response.body.append(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

// An owned curl header list; append keeps the list intact when memory runs out.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list_); }

  bool append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (!grown) return false;
    list_ = grown;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Gives each new TLS context the process's one trust store instead of a bundle to parse. Only
// TLS contexts ask for it, so a process that speaks plain http never reads the bundle at all;
// the first https connection reads it once. The context holds its own reference to the store.
CURLcode use_trusted_roots(CURL*, void* ssl_ctx, void*) {
  try {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), trusted_root_store().get());
  } catch (...) {
    return CURLE_OUT_OF_MEMORY;
  }
  return CURLE_OK;
}

// The options that depend on the settings, set for every request on the leased handle.
void apply_settings(CURL* c, const HttpSettings& settings) {
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, settings.decode_gzip ? "gzip" : nullptr);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connect_timeout.count()));
  const bool stall = settings.stall_timeout.count() > 0;
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, stall ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                   stall ? std::max(1L, long(settings.stall_timeout.count() / 1000)) : 0L);
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return std::string_view(value);
  return std::nullopt;
}

// Connections, DNS answers and TLS sessions live in one curl share handle; easy handles are
// set up once and kept for reuse.
struct HttpAgent::Pool {
  struct Easy {
    CURL* curl = nullptr;
    std::array<char, CURL_ERROR_SIZE> error{};
    ~Easy() {
      if (curl) curl_easy_cleanup(curl);
    }
  };

  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex idle_mutex;
  std::vector<std::unique_ptr<Easy>> idle;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->share_locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->share_locks[data].unlock();
  }

  Pool() {
    init_curl_once();
    share = curl_share_init();
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Pool() {
    idle.clear();  // every easy handle must leave the share before it goes
    if (share) curl_share_cleanup(share);
  }

  std::unique_ptr<Easy> make() {
    auto easy = std::make_unique<Easy>();
    easy->curl = curl_easy_init();
    if (!easy->curl || !share) return nullptr;
    CURL* c = easy->curl;
    curl_easy_setopt(c, CURLOPT_SHARE, share);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 16L);
    // No bundle file, folder or blob: the store handed over below is all that is trusted.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &use_trusted_roots);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, easy->error.data());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    return easy;
  }

  // An easy handle for one request, back to the idle list when the request is over.
  class Lease {
   public:
    explicit Lease(Pool& pool) : pool_(pool), easy_(pool.acquire()) {}
    ~Lease() {
      if (easy_) pool_.release(std::move(easy_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    explicit operator bool() const { return easy_ != nullptr; }
    Easy* operator->() const { return easy_.get(); }

   private:
    Pool& pool_;
    std::unique_ptr<Easy> easy_;
  };

  std::unique_ptr<Easy> acquire() {
    {
      std::lock_guard lock(idle_mutex);
      if (!idle.empty()) {
        auto easy = std::move(idle.back());
        idle.pop_back();
        return easy;
      }
    }
    return make();
  }

  void release(std::unique_ptr<Easy> easy) {
    std::lock_guard lock(idle_mutex);
    if (idle.size() < 16) idle.push_back(std::move(easy));
  }
};

HttpAgent::HttpAgent(HttpSettings settings)
    : settings_(settings), pool_(std::make_unique<Pool>()) {}

HttpAgent::~HttpAgent() = default;

HttpOutcome HttpAgent::send(const HttpRequest& request, const HeadCheck& check_head) const {
  return send(request, check_head, settings_);
}

HttpOutcome HttpAgent::send(const HttpRequest& request, const HeadCheck& check_head,
                            const HttpSettings& settings, const BodySink& sink) const {
  using Clock = std::chrono::steady_clock;
  const auto origin = parse_origin(request.url);
  if (const auto* why = std::get_if<std::string>(&origin)) return transport_error(*why);
  const Origin& home = std::get<Origin>(origin);
  // The roots are read before the first TLS context exists: OpenSSL decodes their keys about a
  // fifth faster then than once a context has fetched its algorithms. The context callback
  // still fetches them for a redirect to https.
  if (home.scheme == "https") (void)trusted_root_store();

  for (const auto& [name, value] : request.headers) {
    if (name.find_first_of("\r\n:", 0, 4) != std::string::npos ||
        value.find_first_of("\r\n", 0, 3) != std::string::npos)
      return transport_error("ungültige Kopfzeile");
  }

  Pool::Lease easy(*pool_);
  if (!easy) return transport_error("HTTP-Client nicht verfügbar");
  CURL* c = easy->curl;
  apply_settings(c, settings);

  const bool timed = settings.total_timeout.count() > 0;
  const auto deadline = Clock::now() + settings.total_timeout;

  std::string url = request.url;
  Origin current = home;
  HttpMethod method = request.method;
  bool with_body = request.body.has_value();
  bool to_home = true;

  for (int hop = 0;; ++hop) {
    HeaderList header_list;
    bool has_content_type = false;
    bool complete = true;
    for (const auto& [name, value] : request.headers) {
      if (iequals(name, "Authorization") && !to_home) continue;
      if (iequals(name, "Content-Type")) {
        if (!with_body) continue;
        has_content_type = true;
      }
      complete = complete && header_list.append(name + ": " + value);
    }
    // No headers of curl's own beyond the protocol's: no Accept, no Expect, no default type.
    complete = complete && header_list.append("Accept:") && header_list.append("Expect:");
    if (!has_content_type) complete = complete && header_list.append("Content-Type:");
    if (!complete) return transport_error("Kopfzeilen nicht anlegbar");

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
    if (method == HttpMethod::Get) {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       curl_off_t(with_body ? request.body->size() : 0));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, with_body ? request.body->c_str() : "");
    }
    long remaining_ms = 0;
    if (timed) {
      remaining_ms = long(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (remaining_ms <= 0) return transport_error("Zeitüberschreitung der Anfrage");
    }
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, remaining_ms);

    Exchange ex;
    ex.limit = settings.max_body_bytes;
    ex.check_head = &check_head;
    ex.sink = sink ? &sink : nullptr;
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    easy->error[0] = '\0';
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);

    if (rc != CURLE_OK) {
      std::string why = ex.over_limit ? "Antwort größer als " + std::to_string(ex.limit) + " Bytes"
                        : ex.head_refused ? std::string("Antwort abgelehnt")
                        : easy->error[0]  ? std::string(easy->error.data())
                                          : std::string(curl_easy_strerror(rc));
      if (!ex.headers_complete) return transport_error(std::move(why));
      ex.response.body_error = utf8_lossy(why);
      ex.response.body_too_long = ex.over_limit;
      return std::move(ex.response);
    }

    char* location = nullptr;
    if (!is_redirect(ex.response.status) ||
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
      return std::move(ex.response);

    if (hop >= settings.max_redirects) return transport_error("zu viele Weiterleitungen");
    std::string next(location);
    const auto target = parse_origin(next);
    if (const auto* why = std::get_if<std::string>(&target))
      return transport_error("Weiterleitung abgelehnt: " + *why);
    const Origin& to = std::get<Origin>(target);
    if (current.scheme == "https" && to.scheme == "http")
      return transport_error("Weiterleitung von https auf http abgelehnt");
    // A body (a password, a one-time code, a pairing id, a device token) is meant for the
    // origin it was addressed to; a 307 or 308 would re-send it elsewhere.
    if (request.body && to != home) return transport_error("Weiterleitung abgelehnt: " + next);
    if (request.allow_redirect && !request.allow_redirect(next))
      return transport_error("Weiterleitung abgelehnt: " + next);

    const long status = ex.response.status;
    if (status == 303 || ((status == 301 || status == 302) && method == HttpMethod::Post)) {
      method = HttpMethod::Get;
      with_body = false;
    }
    url = std::move(next);
    current = to;
    to_home = (to == home);
  }
}

}  // namespace varnel::net
