// Opening an attachment: download it from the signed-in server into the local cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/result.h"
#include "net/api_error.h"

namespace varnel::net {
class ApiClient;
}

namespace varnel::cache {

struct SaveError {
  // The download failed; nothing on disk was touched.
  struct Api {
    net::ApiError error;
    bool operator==(const Api&) const = default;
  };
  // Storing failed: the cache folder, ": " and the system's description.
  struct Store {
    std::string message;
    bool operator==(const Store&) const = default;
  };
  std::variant<Api, Store> value;
  bool operator==(const SaveError&) const = default;
};

// Downloads `file_url` and stores it as dir/<folder key>/<safe name>, after pruning folders
// untouched for 7 days. A negative expected_size counts as absent. Returns the stored path.
json::Result<std::string, SaveError> save_attachment(const net::ApiClient& api,
                                                     std::string_view file_url,
                                                     const std::optional<std::string>& file_name,
                                                     std::optional<std::int64_t> expected_size,
                                                     const std::string& dir);

}  // namespace varnel::cache
