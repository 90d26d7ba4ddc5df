#include "cache/cache_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "util/digest.h"
#include "util/os_random.h"

namespace fs = std::filesystem;

namespace varnel::cache {
namespace {

constexpr std::string_view kTempPrefix = ".teil-";

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Closes a descriptor on scope exit.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int close() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Modification time of `path` itself (links are not followed), if it can be read.
std::optional<struct timespec> own_mtime(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Newest modification time of a folder and the entries directly inside it.
std::optional<struct timespec> newest_time(const fs::path& folder) {
  std::optional<struct timespec> newest = own_mtime(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto t = own_mtime(it->path()); t && (!newest || later(*t, *newest))) newest = t;
  }
  return newest;
}

// The one look at what sits at a store's target, shared by both ways of storing: only a regular
// file can hold the same content, so anything else is never opened (opening a FIFO would wait
// for a writer) and is replaced by the rename. Opened without following a link and without
// blocking, for a FIFO swapped in after the look. Invalid when the target is no regular file.
Fd open_regular_target(const fs::path& target) {
  struct stat seen {};
  if (::lstat(target.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return Fd(-1);
  Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd(-1);
  return fd;
}

// Reads exactly out.size() bytes at the file's current offset.
bool read_exact(int fd, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the target is a regular file of exactly `size` bytes equal to the new content;
// `mine(offset, length)` gives that many new bytes from the offset, or an empty span.
template <class Mine>
bool same_content(const fs::path& target, std::uint64_t size, Mine mine) {
  const Fd theirs = open_regular_target(target);
  struct stat st {};
  if (!theirs.valid() || ::fstat(theirs.get(), &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) != size) {
    return false;
  }
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (std::uint64_t offset = 0; offset < size;) {
    const std::size_t want = std::min<std::uint64_t>(buffer.size(), size - offset);
    const std::span<const std::uint8_t> new_bytes = mine(offset, want);
    const std::span<std::uint8_t> old_bytes = std::span(buffer).first(want);
    if (new_bytes.size() != want || !read_exact(theirs.get(), old_bytes) ||
        !std::equal(old_bytes.begin(), old_bytes.end(), new_bytes.begin())) {
      return false;
    }
    offset += want;
  }
  return true;
}

// Moves the finished temporary file onto the target. rename replaces a file, a link, a FIFO or
// a socket file, but not a folder: that is removed first.
std::error_code place(const fs::path& temp, const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::error_code ec;
    fs::remove_all(target, ec);
    if (ec) return ec;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) return last_error();
  return {};
}

void touch(const fs::path& target) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  (void)::futimens(fd.get(), times);
}

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + offset, bytes.size() - offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    offset += static_cast<std::size_t>(n);
  }
  return {};
}

// Creates dir/key (with parents) and makes it an owner-only real folder.
std::error_code prepare_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return last_error();
  // A link in place of the folder would make the cache write elsewhere.
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (::chmod(folder.c_str(), 0700) != 0) return last_error();
  return {};
}

}  // namespace

std::string folder_key(std::string_view base_url, std::string_view file_url) {
  std::string text;
  text.reserve(base_url.size() + 1 + file_url.size());
  text.append(base_url).push_back('\n');
  text.append(file_url);
  const auto digest = util::sha256(text);
  return util::to_hex(std::span(digest).first(8));
}

bool is_folder_key(std::string_view name) {
  return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::size_t prune(const std::string& dir, std::chrono::seconds max_age, std::string_view keep_key) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;

  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::size_t removed = 0;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (!is_folder_key(name) || name == keep_key) continue;
    std::error_code status_ec;
    if (!fs::is_directory(fs::symlink_status(path, status_ec)) || status_ec) continue;

    const auto newest = newest_time(path);
    if (!newest) continue;
    const auto age = std::chrono::seconds(now.tv_sec - newest->tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - newest->tv_nsec);
    if (age <= max_age) continue;
    std::error_code remove_ec;
    if (fs::remove_all(path, remove_ec) > 0 && !remove_ec) ++removed;
  }
  return removed;
}

std::string store(const std::string& dir, std::string_view key, std::string_view name,
                  std::span<const std::uint8_t> bytes, std::error_code& error) {
  error.clear();
  const fs::path folder = fs::path(dir) / std::string(key);
  if ((error = prepare_folder(folder))) return {};

  const fs::path target = folder / std::string(name);
  const auto new_bytes = [&](std::uint64_t offset, std::size_t length) {
    return bytes.subspan(static_cast<std::size_t>(offset), length);
  };
  if (same_content(target, bytes.size(), new_bytes)) {
    touch(target);
    return target.string();
  }

  const fs::path temp = folder / (std::string(kTempPrefix) + util::os_random_hex(8));
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    error = last_error();
    return {};
  }
  auto fail = [&](std::error_code ec) {
    fd.close();
    ::unlink(temp.c_str());
    error = ec;
    return std::string();
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail(last_error());
  if (auto ec = write_all(fd.get(), bytes)) return fail(ec);
  if (::fsync(fd.get()) != 0) return fail(last_error());
  if (fd.close() != 0) return fail(last_error());
  if (auto ec = place(temp, target)) return fail(ec);
  return target.string();
}

StreamedStore::StreamedStore(const std::string& dir, std::string_view key, std::string_view name) {
  const fs::path folder = fs::path(dir) / std::string(key);
  // The folders that do not exist yet, so that a failed download leaves no trace of them.
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec));
       p = p.parent_path()) {
    created_.insert(created_.begin(), p.string());
    if (p == p.parent_path()) break;
  }
  folder_ = folder.string();
  target_ = (folder / std::string(name)).string();
  if ((error_ = prepare_folder(folder))) {
    abandon();
    return;
  }
  temp_ = (folder / (std::string(kTempPrefix) + util::os_random_hex(8))).string();
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = last_error();
    temp_.clear();
    abandon();
    return;
  }
  if (::fchmod(fd_, 0600) != 0) {
    error_ = last_error();
    abandon();
  }
}

StreamedStore::~StreamedStore() {
  abandon();
}

void StreamedStore::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
  created_.clear();
}

bool StreamedStore::restart() {
  if (error_ || fd_ < 0) return false;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    error_ = last_error();
    return false;
  }
  size_ = 0;
  return true;
}

bool StreamedStore::write(std::span<const std::uint8_t> piece) {
  if (error_ || fd_ < 0) return false;
  if ((error_ = write_all(fd_, piece))) return false;
  size_ += piece.size();
  return true;
}

std::string StreamedStore::commit() {
  if (error_ || fd_ < 0) {
    if (!error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return {};
  }
  auto fail = [&](std::error_code ec) {
    error_ = ec;
    abandon();
    return std::string();
  };
  std::vector<std::uint8_t> buffer;
  const auto written = [&](std::uint64_t offset,
                           std::size_t length) -> std::span<const std::uint8_t> {
    buffer.resize(length);
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n =
          ::pread(fd_, buffer.data() + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      got += static_cast<std::size_t>(n);
    }
    return buffer;
  };
  if (same_content(target_, size_, written)) {
    created_.clear();
    abandon();
    touch(target_);
    return target_;
  }
  if (::fsync(fd_) != 0) return fail(last_error());
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(last_error());
  if (auto ec = place(temp_, target_)) return fail(ec);
  temp_.clear();
  created_.clear();
  return target_;
}

}  // namespace varnel::cache
