/*
 * Streams a download into a StreamedStore, prunes old cache folders, then commits the file under
 * its final name. The folder key comes from the server's base URL and the file URL, so the same
 * attachment maps to the same folder each time. The store's error is checked after each stage and
 * wins over a download error.
 */
#include "cache/save_attachment.h"

#include "cache/cache_folder.h"
#include "cache/safe_file_name.h"
#include "net/api_client.h"

namespace varnel::cache {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string_view name_source(std::string_view file_url,
                             const std::optional<std::string>& file_name) {
  // The result is a view into one of the two arguments, which must outlive it.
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
  // Casting -1 would give 18446744073709551615 as the expected size, so negative values leave it
  // unset.
  if (expected_size && *expected_size >= 0) expected = static_cast<std::uint64_t>(*expected_size);
  const std::string key = folder_key(api.base_url(), file_url);
  const std::string name = safe_file_name(name_source(file_url, file_name));
  auto store_error = [&](const std::error_code& error) {
    return json::Failure<SaveError>{{SaveError::Store{dir + ": " + error.message()}}};
  };

  // The body goes to the temporary file as it arrives, so memory stays small whatever its size;
  // a failed download removes the file and any folder made for it.
  StreamedStore store(dir, key, name);
  if (store.error()) return store_error(store.error());
  // Both callbacks hold `store` by reference, so it must live until download_to returns.
  net::DownloadSink sink{
      [&] { return store.restart(); },
      [&](std::string_view piece) {
        return store.write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
      }};
  auto received = api.download_to(file_url, expected, sink);
  // Checked before `received`, so a failed write is reported as Store even if the download failed
  // too.
  if (store.error()) return store_error(store.error());
  if (!received) return json::Failure<SaveError>{{SaveError::Api{std::move(received).error()}}};

  // Passing `key` exempts the folder that still awaits its commit.
  prune(dir, kMaxFolderAge, key);
  auto path = store.commit();
  // The path is empty when the commit fails, so the error must be read before returning it.
  if (store.error()) return store_error(store.error());
  return path;
}

}  // namespace varnel::cache
