// Fetching what an article names on the open web: http and https only, nothing of the agent's
// (no token, cookie or credentials), every redirect hop checked, bounded in size and time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/api_result.h"
#include "net/http_agent.h"

namespace varnel::net {

// The most any fetch may take in, whatever its caller asks for.
inline constexpr std::uint64_t kLargestWebFetch = 33'554'432;  // 32 MiB

// An absolute http or https URL with a host and without user name or password. Pure.
bool is_public_web_url(std::string_view url);

// Time limits of a fetch (30 s in all, 10 s to connect, 10 s without a byte), five redirects.
HttpSettings web_fetch_settings();

// GETs `url` on `agent` with no header of the agent's own and returns the body of a success.
// Each redirect target must pass is_public_web_url (https never goes back to http). A body over
// `max_bytes` (at most kLargestWebFetch) fails before or while it arrives; no retries. Every
// failure is Network, NotFound (404) or Server: a foreign server's 401 or 403 never reads as the
// agent's own sign-in failing. Blocks; any thread.
ApiResult<std::string> fetch_web_resource(const HttpAgent& agent, std::string_view url,
                                          std::uint64_t max_bytes,
                                          const HttpSettings& settings = web_fetch_settings());

// The agent every fetch of the interface shares (connections are reused between the pictures
// of one article). Made at first use and never destroyed, since a fetch may still run at exit.
const HttpAgent& shared_web_agent();

}  // namespace varnel::net
