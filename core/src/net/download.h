// Attachment download from the signed-in server: URL resolution, range handling, limits, retries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/api_result.h"

namespace varnel::net {

inline constexpr std::uint64_t kLargestDownload = 268'435'456;  // 256 MiB

// Takes a download as it arrives: `restart` before each attempt (what came before is void),
// then `write` for each piece of the body. False from either ends the download at once, with a
// Network error that is not retried; the sink keeps the reason.
struct DownloadSink {
  std::function<bool()> restart;
  std::function<bool(std::string_view piece)> write;
  // Optional: told the body's declared length (within the limit) before the body comes.
  std::function<void(std::uint64_t length)> expect = {};
};

// The absolute URL of an attachment's file URL, which must stay below base_url + "/".
ApiResult<std::string> resolve_download_url(std::string_view base_url, std::string_view file_url);

// A "Content-Range" value "bytes <start>-<end>/<total or *>" (unit in any case).
struct ContentRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::optional<std::uint64_t> total;
  bool operator==(const ContentRange&) const = default;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// An unsigned decimal (optional "+", digits only, blanks around) that fits 64 bits.
std::optional<std::uint64_t> parse_length(std::string_view value);

}  // namespace varnel::net
