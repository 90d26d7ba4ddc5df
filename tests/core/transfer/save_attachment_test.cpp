#include "cache/save_attachment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "../cache/special_files.h"
#include "../net/net_test_support.h"
#include "cache/cache_folder.h"
#include "net/api_client.h"
#include "testing/fake_server.h"

namespace fs = std::filesystem;
using namespace varnel;
using varnel::testing::FakeServer;

namespace {

class SaveAttachment : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varnel-save-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    server_.control_post("/__control/file", {{"path", "/files/7/rechnung.pdf"}, {"text", "PDF"}});
  }
  void TearDown() override { fs::remove_all(dir_); }

  net::ApiClient client() const {
    return net::ApiClient::with_token(server_.base_url(), server_.issue_token(), pacing_.pacing);
  }

  FakeServer server_;
  net::test::RecordedPacing pacing_;
  fs::path dir_;
};

TEST_F(SaveAttachment, StoresUnderTheKeyFolderWithTheSafeName) {
  const auto api = client();
  const auto path = cache::save_attachment(api, "/files/7/rechnung.pdf",
                                           std::string("../Rech:nung.pdf"), 3, dir_.string());
  ASSERT_TRUE(path);
  const auto key = cache::folder_key(api.base_url(), "/files/7/rechnung.pdf");
  EXPECT_EQ(*path, (dir_ / key / "Rech_nung.pdf").string());
  std::ifstream in(*path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PDF");

  // Without a usable name the last part of the URL names the file.
  const auto from_url =
      cache::save_attachment(api, "/files/7/rechnung.pdf", std::string("  "), -1, dir_.string());
  ASSERT_TRUE(from_url);
  EXPECT_EQ(fs::path(*from_url).filename(), "rechnung.pdf");
}

TEST_F(SaveAttachment, DownloadFailureTouchesNothingAndStoreFailureSaysWhere) {
  const auto missing = cache::save_attachment(client(), "/files/none.pdf", std::nullopt,
                                              std::nullopt, dir_.string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<cache::SaveError::Api>(missing.error().value));
  EXPECT_FALSE(fs::exists(dir_));

  std::ofstream(dir_.string()) << "a file where the folder should be";
  const auto blocked = cache::save_attachment(client(), "/files/7/rechnung.pdf", std::nullopt,
                                              std::nullopt, dir_.string());
  ASSERT_FALSE(blocked);
  const auto* store = std::get_if<cache::SaveError::Store>(&blocked.error().value);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->message.starts_with(dir_.string() + ": ")) << store->message;
  fs::remove(dir_);
}

// The streamed store makes the same one look at its target as a store of whole bytes: a FIFO,
// a socket file or a folder there is replaced, never opened (a FIFO would hold the save, and
// with it a pool thread, until someone writes into it). The bound only detects such a hang.
TEST_F(SaveAttachment, ReplacesAFifoASocketOrAFolderAtTheTarget) {
  const auto api = client();
  const fs::path folder = dir_ / cache::folder_key(api.base_url(), "/files/7/rechnung.pdf");
  const fs::path target = folder / "rechnung.pdf";
  for (const auto& special : varnel::test::special_files()) {
    SCOPED_TRACE(special.name);
    fs::create_directories(folder);
    special.plant(target);
    auto saved = std::async(std::launch::async, [&] {
      return cache::save_attachment(api, "/files/7/rechnung.pdf", std::nullopt, std::nullopt,
                                    dir_.string());
    });
    if (saved.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      varnel::test::release_fifo_reader(target);
      FAIL() << "save hung";
    }
    const auto path = saved.get();
    ASSERT_TRUE(path) << std::visit(
        [](const auto& e) {
          if constexpr (requires { e.message; }) {
            return e.message;
          } else {
            return e.error.display();
          }
        },
        path.error().value);
    EXPECT_EQ(*path, target.string());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PDF");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"rechnung.pdf"});
    fs::remove_all(dir_);
  }
}

// The body is written into the temporary file as it arrives: an attempt cut short starts the
// file again, so the retried download stores exactly the served bytes; a download that never
// completes leaves the older stored file and no temporary file behind.
TEST_F(SaveAttachment, CutShortAttemptsNeitherCorruptNorLeaveTemporaries) {
  // The server's pattern for a file given by size.
  std::string bytes(300'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + 3) % 251);
  const auto served = server_
                          .control_post("/__control/file", {{"path", "/files/8/gross.bin"},
                                                            {"size", bytes.size()}})["path"]
                          .get<std::string>();
  const auto api = client();
  server_.script_fault("download", {{"kind", "truncated"}, {"times", 2}});
  const auto path = cache::save_attachment(api, served, std::nullopt, std::nullopt, dir_.string());
  ASSERT_TRUE(path);
  std::ifstream in(*path, std::ios::binary);
  const std::string stored(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(stored, bytes);
  const auto key_folder = fs::path(*path).parent_path();

  server_.script_fault("download", {{"kind", "truncated"}, {"times", 4}});
  const auto failed =
      cache::save_attachment(api, served, std::nullopt, std::nullopt, dir_.string());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<cache::SaveError::Api>(failed.error().value));
  std::ifstream again(*path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), stored);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(key_folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"gross.bin"});
}

}  // namespace
