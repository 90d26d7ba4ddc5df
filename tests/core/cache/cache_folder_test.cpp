/*
 * Exercises the on-disk cache against a real temporary folder: deriving a folder key from two
 * addresses, storing a file under that key, and pruning old key folders. Each fixture test starts
 * without its folder and removes it afterwards, so store has to create what it needs. The tests
 * look at results through the file system itself (modes, times, directory listings), because the
 * promises concern what is left on disk and not just the returned path and error code.
 */
#include "cache/cache_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "special_files.h"

namespace fs = std::filesystem;
using namespace varnel::cache;
using namespace std::chrono_literals;

namespace {

// The span borrows the string's memory. A temporary made from a literal lives until the end of the
// full expression, which covers the store call it is passed to, but the result must not be kept in
// a variable.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// lstat reports on the entry itself, so a link would show its own mode and not its target's. The
// mask keeps the permission bits along with setuid, setgid and sticky.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

void set_age(const fs::path& p, std::chrono::seconds age) {
  const auto when = fs::file_time_type::clock::now() - age;
  fs::last_write_time(p, when);
}

// The process id and test name in the path keep test programs running side by side out of each
// other's folders. SetUp only deletes leftovers of an earlier run and creates nothing.
class CacheFolder : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("varnel-cache-test-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> entries(const fs::path& p) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// The same file given as a relative and as an absolute address yields two keys, since the text is
// hashed as it stands. Equal input must give an equal key, or a stored file would not be found
// again.
TEST(FolderKey, HashesBaseAndFileUrlWithoutNormalising) {
  const auto relative = folder_key("https://h.example", "/files/a.pdf");
  const auto absolute = folder_key("https://h.example", "https://h.example/files/a.pdf");
  EXPECT_TRUE(is_folder_key(relative));
  EXPECT_NE(relative, absolute);
  EXPECT_EQ(relative, folder_key("https://h.example", "/files/a.pdf"));
  // SHA-256("a\nb") begins with these eight bytes.
  EXPECT_EQ(folder_key("a", "b"), "7e18f737311b2dc3");
}

TEST_F(CacheFolder, StoresOwnerOnlyAndLeavesNoTemporaryFile) {
  std::error_code ec;
  const auto path = store(dir_.string(), "0123456789abcdef", "a.txt", as_bytes("hello"), ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(path, (dir_ / "0123456789abcdef" / "a.txt").string());
  EXPECT_EQ(read_file(path), "hello");
  EXPECT_EQ(mode_of(dir_ / "0123456789abcdef"), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(entries(dir_ / "0123456789abcdef"), std::vector<std::string>{"a.txt"});
}

TEST_F(CacheFolder, IdenticalContentOnlyRefreshesTheTime) {
  std::error_code ec;
  const auto path = store(dir_.string(), "0123456789abcdef", "a.txt", as_bytes("same"), ec);
  ASSERT_FALSE(ec);
  ::chmod(path.c_str(), 0640);  // a rewrite would make a new 0600 file
  // Ageing the file by 48 hours makes the refresh visible even where file times are coarse.
  set_age(path, std::chrono::hours(48));
  const auto before = fs::last_write_time(path);

  store(dir_.string(), "0123456789abcdef", "a.txt", as_bytes("same"), ec);
  ASSERT_FALSE(ec);
  EXPECT_GT(fs::last_write_time(path), before);
  EXPECT_EQ(mode_of(path), 0640u);

  // Changed content does go through a new file, which the return to mode 0600 shows; the single
  // entry proves that it took the old one's place.
  store(dir_.string(), "0123456789abcdef", "a.txt", as_bytes("different"), ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(read_file(path), "different");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(entries(dir_ / "0123456789abcdef").size(), 1u);
}

TEST_F(CacheFolder, FailedStoreKeepsOlderFileAndLeavesNoTemporary) {
  std::error_code ec;
  const auto path = store(dir_.string(), "0123456789abcdef", "a.txt", as_bytes("old"), ec);
  ASSERT_FALSE(ec);
  // A name longer than the file system allows makes the final rename fail (the temporary
  // file's own name is short).
  store(dir_.string(), "0123456789abcdef", std::string(300, 'n'), as_bytes("new"), ec);
  EXPECT_TRUE(ec);
  EXPECT_EQ(read_file(path), "old");
  // The failed save shares the key folder with the older file, so a leftover temporary would show
  // up in this listing.
  for (const auto& name : entries(dir_ / "0123456789abcdef")) {
    EXPECT_FALSE(name.starts_with(".teil-")) << name;
  }
}

// Whatever sits at the target that is not a regular file is replaced, and never opened: a FIFO
// would hold the save until someone writes into it. The bound only detects such a hang.
TEST_F(CacheFolder, ReplacesAFifoASocketOrAFolderAtTheTarget) {
  const std::string key = "0123456789abcdef";
  for (const auto& c : varnel::test::special_files()) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir_ / key);
    const fs::path target = dir_ / key / "a.txt";
    c.plant(target);
    // The save runs on its own thread so that the test can give up waiting. The future from
    // std::async blocks in its destructor until that thread ends, which is why a stuck FIFO reader
    // must be released before FAIL returns from the test.
    auto saved = std::async(std::launch::async, [&] {
      std::error_code ec;
      auto path = store(dir_.string(), key, "a.txt", as_bytes("hello"), ec);
      return std::make_pair(path, ec);
    });
    if (saved.wait_for(5s) != std::future_status::ready) {
      varnel::test::release_fifo_reader(target);
      FAIL() << "store hung";
    }
    const auto [path, ec] = saved.get();
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(path, target.string());
    // symlink_status does not follow links, so a link to a regular file would not pass here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");
    fs::remove_all(dir_);
  }
}

TEST_F(CacheFolder, RefusesALinkInPlaceOfTheKeyFolder) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dir_ / "0123456789abcdef");
  std::error_code ec;
  // Following the link would write a.txt into a folder outside the cache; the save must fail and
  // leave that folder empty.
  store(dir_.string(), "0123456789abcdef", "a.txt", as_bytes("x"), ec);
  EXPECT_TRUE(ec);
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(CacheFolder, PruneRemovesOnlyStaleKeyFolders) {
  const auto eight_days = std::chrono::hours(24 * 8);
  auto make_stale = [&](const std::string& name) {
    fs::create_directories(dir_ / name);
    std::ofstream(dir_ / name / "f.bin") << "x";
    // Creating f.bin updates the folder's own time, so the folder can only be aged after the file
    // exists.
    set_age(dir_ / name / "f.bin", eight_days);
    set_age(dir_ / name, eight_days);
  };
  make_stale("0123456789abcdef");  // removed
  make_stale("0123456789ABCDEF");  // upper case: not a key
  make_stale("fedcba9876543210");  // the key to keep
  make_stale("1111111111111111");  // stale folder, but a fresh file inside
  // Changing a file's time does not touch its folder's time. The folder still looks eight days
  // old, and only a look at its contents can save it.
  fs::last_write_time(dir_ / "1111111111111111" / "f.bin", fs::file_time_type::clock::now());
  std::ofstream(dir_ / "2222222222222222") << "plain file";
  set_age(dir_ / "2222222222222222", eight_days);
  const fs::path target = dir_ / "outside";
  make_stale("outside");
  // The link has a valid key as its name and leads to a stale folder, so it tempts prune to delete
  // through it.
  fs::create_directory_symlink(target, dir_ / "3333333333333333");

  // One removal is expected: of the seven entries, only the first is a stale, real folder with a
  // lower-case key that is neither the kept one nor holding a fresh file.
  EXPECT_EQ(prune(dir_.string(), kMaxFolderAge, "fedcba9876543210"), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "0123456789abcdef"));
  EXPECT_TRUE(fs::exists(dir_ / "0123456789ABCDEF"));
  EXPECT_TRUE(fs::exists(dir_ / "fedcba9876543210"));
  EXPECT_TRUE(fs::exists(dir_ / "1111111111111111"));
  EXPECT_TRUE(fs::exists(dir_ / "2222222222222222"));
  EXPECT_TRUE(fs::exists(target / "f.bin"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "3333333333333333"));
}

TEST_F(CacheFolder, PruneOfAMissingFolderRemovesNothing) {
  EXPECT_EQ(prune((dir_ / "missing").string(), kMaxFolderAge, ""), 0u);
}

}  // namespace
