#include "cache/save_attachment.h"

#include "cache/cache_folder.h"
#include "cache/safe_file_name.h"
#include "net/api_client.h"

namespace varnel::attachment {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string_view name_source(std::string_view file_url, const std::optional<std::string>& file_name) {
  if (file_name && !is_blank(*file_name)) return *file_name;
  const auto slash = file_url.rfind('/');
  return slash == std::string_view::npos ? file_url : file_url.substr(slash + 1);
}

}  // namespace

json::Result<std::string, SaveError> save_attachment(const net::ApiClient& api,
                                                     std::string_view file_url,
                                                     const std::optional<std::string>& file_name,
                                                     std::optional<std::int64_t> expected_size,
                                                     const std::string& dir) {
  std::optional<std::uint64_t> expected;
  if (expected_size && *expected_size >= 0) expected = static_cast<std::uint64_t>(*expected_size);
  auto bytes = api.download_file(file_url, expected);
  if (!bytes) return json::Failure<SaveError>{{SaveError::Api{std::move(bytes).error()}}};

  const std::string key = folder_key(api.base_url(), file_url);
  const std::string name = safe_file_name(name_source(file_url, file_name));
  prune(dir, kMaxFolderAge, key);

  std::error_code error;
  const auto& body = *bytes;
  auto path = store(dir, key, name,
                    {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}, error);
  if (error) return json::Failure<SaveError>{{SaveError::Store{dir + ": " + error.message()}}};
  return path;
}

}  // namespace varnel::attachment
