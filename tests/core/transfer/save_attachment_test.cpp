#include "cache/save_attachment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  const auto path = attachment::save_attachment(api, "/files/7/rechnung.pdf",
                                                std::string("../Rech:nung.pdf"), 3, dir_.string());
  ASSERT_TRUE(path);
  const auto key = attachment::folder_key(api.base_url(), "/files/7/rechnung.pdf");
  EXPECT_EQ(*path, (dir_ / key / "Rech_nung.pdf").string());
  std::ifstream in(*path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PDF");

  // Without a usable name the last part of the URL names the file.
  const auto from_url =
      attachment::save_attachment(api, "/files/7/rechnung.pdf", std::string("  "), -1, dir_.string());
  ASSERT_TRUE(from_url);
  EXPECT_EQ(fs::path(*from_url).filename(), "rechnung.pdf");
}

TEST_F(SaveAttachment, DownloadFailureTouchesNothingAndStoreFailureSaysWhere) {
  const auto missing =
      attachment::save_attachment(client(), "/files/none.pdf", std::nullopt, std::nullopt, dir_.string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<attachment::SaveError::Api>(missing.error().value));
  EXPECT_FALSE(fs::exists(dir_));

  std::ofstream(dir_.string()) << "a file where the folder should be";
  const auto blocked = attachment::save_attachment(client(), "/files/7/rechnung.pdf", std::nullopt,
                                                   std::nullopt, dir_.string());
  ASSERT_FALSE(blocked);
  const auto* store = std::get_if<attachment::SaveError::Store>(&blocked.error().value);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->message.starts_with(dir_.string() + ": ")) << store->message;
  fs::remove(dir_);
}

}  // namespace
