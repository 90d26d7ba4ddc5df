// The attachment cache on disk: one owner-only folder per attachment, atomic stores, pruning.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnel::cache {

// Folders untouched for longer than this are removed by prune.
inline constexpr std::chrono::seconds kMaxFolderAge{604800};

// 16 lower-case hex digits: the first 8 bytes of SHA-256(base_url + "\n" + file_url).
std::string folder_key(std::string_view base_url, std::string_view file_url);

// True for a name that could be a folder key (exactly 16 of "0"-"9", "a"-"f").
bool is_folder_key(std::string_view name);

// Removes the key folders in `dir` (never `keep_key`, never symbolic links, never anything that
// is not a key folder) whose newest entry is older than `max_age`. Returns how many it removed;
// failures are skipped.
std::size_t prune(const std::string& dir, std::chrono::seconds max_age, std::string_view keep_key);

// Stores `bytes` as dir/key/name (folder mode 0700, file mode 0600) through an exclusively created
// temporary file that is synced and renamed into place. A file of identical content is left as it
// is and only gets a new modification time; anything else at the target (a link, a FIFO, a
// socket file, a folder) is replaced. Returns the path, or sets `error`.
std::string store(const std::string& dir, std::string_view key, std::string_view name,
                  std::span<const std::uint8_t> bytes, std::error_code& error);

// A store whose bytes arrive piece by piece: the folder and the exclusive temporary file are
// made first and filled as the bytes come; commit() then does what store() does with them
// (identical target: only touched; otherwise synced and renamed into place, replacing whatever
// else sits at the target the same way). Abandoned, it removes its temporary file and the
// folders it created.
class StreamedStore {
 public:
  // Check error() before use.
  StreamedStore(const std::string& dir, std::string_view key, std::string_view name);
  ~StreamedStore();
  StreamedStore(const StreamedStore&) = delete;
  StreamedStore& operator=(const StreamedStore&) = delete;

  // Drops what was written so far.
  bool restart();
  bool write(std::span<const std::uint8_t> piece);
  // The stored path, or empty with error() set.
  std::string commit();
  const std::error_code& error() const { return error_; }

 private:
  void abandon();
  std::string folder_;
  std::string target_;
  std::string temp_;
  std::vector<std::string> created_;  // folders this store made, outermost first
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::error_code error_;
};

}  // namespace varnel::cache
