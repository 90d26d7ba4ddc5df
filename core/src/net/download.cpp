/*
 * Fetches an attachment over HTTP and hands its bytes to a sink, or collects them in a string. The
 * file URL is first resolved and confined to the server's base URL, because the bearer token
 * travels with the request. Each attempt then restarts the sink, streams the body and is judged by
 * read_outcome, which yields a length, a failure or the wish to repeat without a range. Only
 * failures marked retryable are tried again, after a wait. The declared length is checked twice:
 * on the headers, to stop early, and afterwards, to choose the error text.
 */
#include "net/download.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <vector>

#include "net/api_client.h"
#include "net/http_agent.h"
#include "net/reply_reading.h"

namespace varnel::net {
namespace {

// ApiError::display() shows these texts without a prefix, so they are whole sentences.
constexpr std::string_view kNoFile = "Zu dieser Nachricht gibt es keine Datei.";
constexpr std::string_view kForeignFile = "Die Datei liegt nicht auf diesem Server.";
constexpr std::string_view kFileGone = "Die Datei ist auf dem Server nicht mehr vorhanden.";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Control characters U+0000-U+001F and U+007F-U+009F (the latter as UTF-8 C2 80-C2 9F).
bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0085 arrives as C2 85 and is caught here, while a no-break space, C2 A0, passes. The bound
    // on i keeps a C2 at the very end from reading past the text.
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

ApiError foreign_file() {
  return ApiError::Server{std::string(kForeignFile)};
}

// 1 for a path segment the URL standard reads as ".", 2 for "..", else 0; a dot may be
// written "%2e" in either case.
int dot_segment(std::string_view segment) {
  // ".%2E" counts 2, an empty segment 0. Any other character, or a third dot, makes it an ordinary
  // name.
  int dots = 0;
  while (!segment.empty()) {
    if (segment.front() == '.') {
      segment.remove_prefix(1);
    } else if (segment.size() >= 3 && segment[0] == '%' && segment[1] == '2' &&
               (segment[2] == 'e' || segment[2] == 'E')) {
      segment.remove_prefix(3);
    } else {
      return 0;
    }
    if (++dots > 2) return 0;
  }
  return dots;
}

// The path with its "." and ".." segments resolved, as a server resolves them.
std::string remove_dot_segments(std::string_view path) {
  // For "/a/b/../c" the list grows to a, b, loses b and gains c, giving "/a/c". Empty segments are
  // kept as names, so "/a//b" comes out unchanged.
  std::vector<std::string_view> kept;
  bool trailing_slash = false;
  std::size_t start = 1;  // the path starts with "/"
  for (;;) {
    const auto end = path.find('/', start);
    const auto segment = path.substr(start, end == std::string_view::npos ? end : end - start);
    const bool last = end == std::string_view::npos;
    const int dots = dot_segment(segment);
    // A ".." at the root finds nothing to remove and is simply dropped.
    if (dots == 2 && !kept.empty()) kept.pop_back();
    if (dots == 0) kept.push_back(segment);
    // Overwritten for each segment, so only the last one counts: "/a/b/.." becomes "/a/", keeping
    // the slash of a directory.
    trailing_slash = last && dots != 0;
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const auto segment : kept) out.append("/").append(segment);
  if (trailing_slash || out.empty()) out.push_back('/');
  return out;
}

// The absolute URL with dot segments removed from its path; query and fragment unchanged.
std::string without_dot_segments(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  // A "?" or "#" found before any slash means the URL has no path, and it is returned unchanged.
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  if (path_start == std::string_view::npos || url[path_start] != '/') return std::string(url);
  // find_first_of gives npos when there is no query or fragment; min turns that into the end of
  // the URL. Dots inside a query are not touched.
  const auto path_end = std::min(url.find_first_of("?#", path_start), url.size());
  return std::string(url.substr(0, path_start)) +
         remove_dot_segments(url.substr(path_start, path_end - path_start)) +
         std::string(url.substr(path_end));
}

// Whether url, read as a server reads it, lies below base_url + "/".
bool stays_below(std::string_view base_url, std::string_view url) {
  // The slash check stops a base ending in "/app" from accepting "/apple". It also means base_url
  // must not end in a slash itself. Resolving first makes "/app/../x" fail, as it becomes "/x".
  const std::string resolved = without_dot_segments(url);
  return resolved.size() > base_url.size() && resolved.starts_with(base_url) &&
         resolved[base_url.size()] == '/';
}

// What one attempt ended with; `retryable` failures may be tried again.
struct Failure {
  ApiError error;
  // False unless set, so a failure built with an error alone is final.
  bool retryable = false;
};

// The length the response declares: a 206's range, else its Content-Length, else the size the
// message declares. A 206 range that does not start at 0 or ends short of its total fails.
std::variant<std::optional<std::uint64_t>, Failure> declared_length(
    const HttpResponse& response, std::optional<std::uint64_t> expected_size) {
  std::optional<std::uint64_t> length;
  if (response.status == 206) {
    const auto header = response.header("content-range");
    // A 206 without a readable range leaves the length open for expected_size; its Content-Length
    // is not consulted, since that branch is for other statuses.
    if (const auto range = header ? parse_content_range(*header) : std::nullopt) {
      if (range->start != 0) {
        return Failure{ApiError::Server{"Datei: Bereich ab Byte " + std::to_string(range->start) +
                                        " statt ab 0 erhalten"}};
      }
      // "bytes 0-99/200" fails here because 100 < 200, while "bytes 0-199/200" gives the length
      // 200. Adding 1 cannot overflow, as parse_content_range rejects the largest end.
      if (range->total && range->end + 1 < *range->total) {
        return Failure{ApiError::Server{"Datei: nur Bytes 0-" + std::to_string(range->end) +
                                        " von " + std::to_string(*range->total) + " geliefert"}};
      }
      length = range->end + 1;
    }
  } else if (const auto header = response.header("content-length")) {
    length = parse_length(*header);
  }
  if (!length) length = expected_size;
  return length;
}

ApiError too_large(std::uint64_t length) {
  return ApiError::Server{"Datei zu groß zum Öffnen (" + std::to_string(length) +
                          " Bytes, höchstens " + std::to_string(kLargestDownload) + ")"};
}

// One attempt's outcome: the body's length, a failure, or (for a 416 to a ranged request) a
// request to repeat without the range.
struct RepeatWithoutRange {};
using Attempt = std::variant<std::uint64_t, Failure, RepeatWithoutRange>;

// `received`: the body bytes the sink took; `sink_refused`: the sink stopped the transfer.
Attempt read_outcome(HttpOutcome outcome, bool ranged, std::optional<std::uint64_t> expected_size,
                     std::uint64_t received, bool sink_refused) {
  // No complete response headers were obtained or the request was refused by the agent; both count
  // as retryable.
  if (auto* transport = std::get_if<TransportError>(&outcome)) {
    return Failure{ApiError::Network{std::move(transport->message)}, true};
  }
  auto& response = std::get<HttpResponse>(outcome);
  // Must come before the general error branch, which would end the download. Without a range a 416
  // is final.
  if (response.status == 416 && ranged) return RepeatWithoutRange{};
  if (response.status == 416) return Failure{ApiError::Server{"Server-Fehler (416)"}};
  if (response.status >= 400) {
    if (response.status == 404) return Failure{ApiError::NotFound{std::string(kFileGone)}};
    const auto status = static_cast<std::uint16_t>(response.status);
    // Server errors from 500 to 599 may be retried; other statuses that get here, 429 among them,
    // end the download.
    return Failure{
        status_error("file", status, body_text_or_empty(response), retry_after(response)),
        status >= 500 && status <= 599};
  }

  // Checked before body_error on purpose: when the head check stopped an oversized body,
  // body_error only says that the response was refused, and this gives the user the size instead.
  auto length = declared_length(response, expected_size);
  if (auto* failure = std::get_if<Failure>(&length)) return std::move(*failure);
  const auto declared = std::get<std::optional<std::uint64_t>>(length);
  if (declared && *declared > kLargestDownload) return Failure{too_large(*declared)};

  if (response.body_error) {
    if (response.body_too_long) {
      return Failure{ApiError::Server{"Datei zu groß zum Öffnen (mehr als " +
                                      std::to_string(kLargestDownload) + " Bytes)"}};
    }
    // A sink that returns false and a broken connection both surface as body_error. The flag tells
    // them apart, so only the latter is retried.
    return Failure{ApiError::Network{"Datei lesen: " + *response.body_error}, !sink_refused};
  }
  // Catches bodies that are too short as well as too long, such as 80 bytes received of 100. With
  // no declared length, the count is accepted as it is.
  if (declared && received != *declared) {
    return Failure{ApiError::Network{"Datei unvollständig empfangen: " + std::to_string(received) +
                                     " von " + std::to_string(*declared) + " Bytes"},
                   true};
  }
  return received;
}

// Refuses, before the body is read, a success whose declared length is over the limit.
bool head_within_limit(const HttpResponse& head, std::optional<std::uint64_t> expected_size) {
  // Error responses pass whatever their length, because read_outcome still wants their text and
  // status.
  if (head.status >= 400) return true;
  const auto length = declared_length(head, expected_size);
  const auto* declared = std::get_if<std::optional<std::uint64_t>>(&length);
  // An unknown length passes, and so does a range failure, which read_outcome finds again and
  // reports with its own text.
  return !declared || !*declared || **declared <= kLargestDownload;
}

HttpSettings download_settings() {
  HttpSettings settings;
  // Zero switches the overall deadline off, so a large file may take long; the stall timeout still
  // ends a transfer that stops moving.
  settings.total_timeout = std::chrono::milliseconds(0);
  settings.connect_timeout = std::chrono::seconds(30);
  settings.stall_timeout = std::chrono::seconds(60);
  settings.max_redirects = 5;
  settings.max_body_bytes = kLargestDownload + 1;
  // The received bytes are compared with the declared length, which would not match after
  // decompression.
  settings.decode_gzip = false;
  return settings;
}

}  // namespace

std::optional<std::uint64_t> parse_length(std::string_view value) {
  value = trim(value);
  // One plus is removed by hand because from_chars takes none; "++5" and "-5" therefore fail.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Refuses overflow through ec and trailing text through end, so "12a" is no number rather than
  // 12.
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  value = trim(value);
  const auto blank = value.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto unit = value.substr(0, blank);
  if (unit.size() != 5) return std::nullopt;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    // Setting bit 0x20 lowers an ASCII letter, so "Bytes" matches; the length check above keeps
    // the index inside the literal.
    if ((unit[i] | 0x20) != "bytes"[i]) return std::nullopt;
  }
  const auto rest = trim(value.substr(blank + 1));
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto range = rest.substr(0, slash);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;

  const auto start = parse_length(range.substr(0, dash));
  const auto end = parse_length(range.substr(dash + 1));
  if (!start || !end || *start > *end) return std::nullopt;
  // The length would be end + 1, which the last value cannot give.
  if (*end == UINT64_MAX) return std::nullopt;
  ContentRange result{*start, *end, std::nullopt};
  // "*" means an unknown total and leaves it empty; any other total that is not a number voids the
  // whole value.
  if (const auto total_text = trim(rest.substr(slash + 1)); total_text != "*") {
    result.total = parse_length(total_text);
    if (!result.total) return std::nullopt;
  }
  return result;
}

ApiResult<std::string> resolve_download_url(std::string_view base_url, std::string_view file_url) {
  const auto text = trim(file_url);
  if (text.empty()) return ApiError(ApiError::NotFound{std::string(kNoFile)});
  // Forms that name their own host are not appended to the base. One starting with "//" has no
  // scheme, so it cannot match the base and is refused later.
  const bool absolute = text.find("://") != std::string_view::npos || text.starts_with("//") ||
                        text.starts_with("\\\\");
  // Servers may read a backslash as a slash, which would let "..\\" leave the base path.
  if (text.find('\\') != std::string_view::npos || has_control_character(text)) {
    return foreign_file();
  }
  std::string url;
  if (absolute) {
    url = text;
  } else {
    // A leading slash does not mean the host's root: both "a.pdf" and "/a.pdf" end up directly
    // below the base URL.
    url = base_url;
    if (!text.starts_with('/')) url.push_back('/');
    url.append(text);
  }
  // The bearer token goes along, so the path is checked as the server will resolve it, and
  // exactly that path is requested.
  if (!stays_below(base_url, url)) return foreign_file();
  return without_dot_segments(url);
}

ApiResult<std::string> ApiClient::download_file(std::string_view file_url,
                                                std::optional<std::uint64_t> expected_size) const {
  // Collects the body in memory through download_to, so limits and retries are the same for both
  // methods.
  std::string body;
  DownloadSink sink{[&] {
                      // Drops what a failed attempt left behind; otherwise a retry would append
                      // the file to its own beginning.
                      body.clear();
                      return true;
                    },
                    [&](std::string_view piece) {
                      body.append(piece);
                      return true;
                    },
                    [&](std::uint64_t length) { body.reserve(length); }};
  auto received = download_to(file_url, expected_size, sink);
  if (!received) return std::move(received).error();
  return body;
}

ApiResult<std::uint64_t> ApiClient::download_to(std::string_view file_url,
                                                std::optional<std::uint64_t> expected_size,
                                                const DownloadSink& sink) const {
  auto resolved = resolve_download_url(base_url_, file_url);
  if (!resolved) return std::move(resolved).error();
  const std::string url = std::move(resolved).value();

  // The client's own connections, with the download's limits for these requests.
  static const HttpSettings settings = download_settings();
  const std::string base = base_url_;
  // Starts true and turns false at most once, after a 416.
  bool ranged = true;
  std::uint32_t attempts = 0;
  for (;;) {
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = url;
    request.headers.emplace_back("Accept-Encoding", "identity");
    // Asks for the whole file, so a 200 and a 206 that covers everything are equally good.
    if (ranged) request.headers.emplace_back("Range", "bytes=0-");
    if (token_) request.headers.emplace_back("Authorization", "Bearer " + *token_);
    // The token never leaves the server: redirects are followed only below its base URL.
    request.allow_redirect = [&base](const std::string& target) {
      return stays_below(base, target);
    };

    Attempt attempt;
    try {
      // Returns straight out of the loop, since trying again would not help a sink that cannot
      // start.
      if (!sink.restart()) {
        return ApiError(ApiError::Network{url + ": Datei nicht speicherbar"});
      }
      // Declared inside the loop, so each attempt counts from zero.
      std::uint64_t received = 0;
      bool refused = false;
      const BodySink body = [&](std::string_view piece) {
        if (!sink.write(piece)) {
          refused = true;
          return false;
        }
        received += piece.size();
        return true;
      };
      auto outcome = agent_->send(
          request,
          [&](const HttpResponse& head) {
            // Runs before expect, so the sink is never asked to make room for a length over the
            // limit.
            if (!head_within_limit(head, expected_size)) return false;
            const auto length = declared_length(head, expected_size);
            const auto* declared = std::get_if<std::optional<std::uint64_t>>(&length);
            // Error bodies do not go to the sink, so their length is not announced. Without a
            // usable header the sink is told expected_size, if given.
            if (sink.expect && head.status < 300 && declared && *declared) sink.expect(**declared);
            return true;
          },
          settings, body);
      attempt = read_outcome(std::move(outcome), ranged, expected_size, received, refused);
    } catch (const std::exception& fault) {
      const std::string what = fault.what();
      // An exception becomes a final Network error instead of escaping to the caller; an empty
      // what() gets a placeholder.
      attempt = Failure{
          ApiError::Network{url + ": Der HTTP-Client hat mit einem internen Fehler abgebrochen: " +
                            (what.empty() ? "(ohne Meldung)" : what)},
          false};
    }

    if (auto* length = std::get_if<std::uint64_t>(&attempt)) return *length;
    // Repeats at once without using up a retry. An empty file can cause this, as it has no byte 0
    // to serve. A second 416 finds ranged false and fails, so this cannot loop.
    if (std::holds_alternative<RepeatWithoutRange>(attempt)) {
      ranged = false;
      continue;
    }
    auto& failure = std::get<Failure>(attempt);
    // With max_retries_ at 2, the first two retryable failures are followed by a wait and the
    // third is returned.
    if (!failure.retryable || attempts >= max_retries_) return std::move(failure.error);
    // The wait is computed from the retries already made, so the first one gets 0; the increment
    // must stay below.
    pacing_->sleep(retry_wait(attempts, pacing_->random()));
    ++attempts;
  }
}

}  // namespace varnel::net
