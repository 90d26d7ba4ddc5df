// The server client object's file operations through their exported entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "client_test_support.h"
#include "testing/fake_server_suite.h"

namespace {

using namespace varnel::testing;
namespace fs = std::filesystem;

// These are the case numbers at the front of a serialised error, as returned by error_case.
// kServer also covers failures that arise on the client, such as a file that cannot be stored or
// an upload that is refused.
constexpr std::int32_t kNotFound = 5;
constexpr std::int32_t kServer = 8;

// Gives a test a signed-in client on the fake server and an empty cache folder of its own. The
// save and upload helpers do the lowering, so the tests can concentrate on outcomes.
class ClientFilesTest : public varnel::testing::FakeServerSuite {
 protected:
  void SetUp() override {
    FakeServerSuite::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folders.
    // Removing the folder first clears leftovers from an earlier process that had the same id.
    folder_ = fs::temp_directory_path() / ("varnel-files-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static FakeServer& server() { return *server_; }

  static ClientRef signed_in() {
    return ClientRef(client_with_token(server().base_url(), server().issue_token("anna")));
  }

  // The file name and expected size are taken as already serialised bytes, so that a test can send
  // malformed ones; Bytes{0} means absent.
  static std::pair<Bytes, Outcome> save(const ClientRef& client, const std::string& url,
                                        const Bytes& file_name, const Bytes& expected_size,
                                        const std::string& dir) {
    return call_buffer([&](CallStatus* s) {
      return varnel_core_fn_method_fficlient_save_attachment(
          client.ref(), to_buffer(url), to_buffer(file_name), to_buffer(expected_size),
          to_buffer(dir), s);
    });
  }

  static std::pair<Bytes, Outcome> upload(const ClientRef& client, std::int64_t session_id,
                                          const Bytes& data, const std::string& name) {
    // Prefixes the data with its length in four big-endian bytes, as a byte-run argument requires.
    // 27262977 bytes, for example, give 0x01, 0xA0, 0x00, 0x01. The name needs no prefix because
    // it is a top-level string.
    Bytes serialised = {
        static_cast<std::uint8_t>(data.size() >> 24), static_cast<std::uint8_t>(data.size() >> 16),
        static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    serialised.insert(serialised.end(), data.begin(), data.end());
    return call_buffer([&](CallStatus* s) {
      return varnel_core_fn_method_fficlient_upload_attachment(
          client.ref(), session_id, to_buffer(serialised), to_buffer(name), s);
    });
  }

  // Places a text file on the fake server and returns the URL at which it can be downloaded.
  static std::string served_file(const std::string& path, const std::string& text) {
    return server().control_post("/__control/file", {{"path", path}, {"text", text}})["url"];
  }

  fs::path folder_;
};

// Reads the text of a declared error. The case number comes first and has to be consumed, or its
// bytes would be taken for the length of the string.
std::string detail_of(const Outcome& outcome) {
  auto reader = reader_of(outcome.error);
  reader.read_i32();
  std::string detail = reader.read_string();
  reader.finish();
  return detail;
}

TEST_F(ClientFilesTest, SavesAnAttachmentIntoTheCacheFolder) {
  auto client = signed_in();
  const std::string url = served_file("/files/notiz.txt", "Hallo Welt");
  auto [path, outcome] = save(client, url, optional_text("notiz.txt"), Bytes{0}, folder_);
  ASSERT_EQ(outcome.code, 0) << outcome.error_text();
  const std::string stored = text_of(path);
  // rfind with position 0 can match only at the start, so this checks that the stored path begins
  // with the cache folder. The file name chosen inside it is left open.
  EXPECT_EQ(stored.rfind(folder_.string(), 0), 0u) << stored;
  std::ifstream in(stored);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "Hallo Welt");
}

TEST_F(ClientFilesTest, StoringAndDownloadFailuresKeepTheirKinds) {
  auto client = signed_in();
  const std::string url = served_file("/files/notiz.txt", "Hallo Welt");

  // A regular file where the cache folder should be: the download works, storing does not.
  const fs::path blocker = folder_ / "kein-ordner";
  // The temporary stream is closed at the end of this statement, so the blocking file exists
  // before save runs.
  std::ofstream(blocker) << "x";
  auto [nothing, store_failed] = save(client, url, optional_text("notiz.txt"), Bytes{0}, blocker);
  EXPECT_EQ(store_failed.code, 1);
  EXPECT_EQ(error_case(store_failed), kServer);
  // Compares the beginning only and leaves the rest of the message, after the colon, unchecked.
  EXPECT_EQ(detail_of(store_failed).rfind("Datei konnte nicht abgelegt werden: ", 0), 0u)
      << detail_of(store_failed);

  // The folder is usable this time and the served path is missing, so the failure comes from the
  // download and keeps its own case.
  auto [missing, not_found] =
      save(client, server().base_url() + "/files/fehlt.txt", Bytes{0}, Bytes{0}, folder_);
  EXPECT_EQ(not_found.code, 1);
  EXPECT_EQ(error_case(not_found), kNotFound);
}

TEST_F(ClientFilesTest, UnreadableFileNameFailsBeforeTheDownload) {
  auto client = signed_in();
  // Nothing has to answer at this URL. The name promises two bytes and holds one, so the call ends
  // while lifting, with code 2 for an unexpected error and not code 1 for a declared one.
  auto [short_bytes, too_short] =
      save(client, "http://127.0.0.1:9/x", Bytes{1, 0, 0, 0, 2, 'A'}, Bytes{0}, folder_);
  EXPECT_EQ(too_short.code, 2);
  EXPECT_EQ(too_short.error_text(),
            "Failed to convert arg 'file_name': not enough bytes remaining in buffer (1 < 2)");
  auto [junk_bytes, junk] =
      save(client, "http://127.0.0.1:9/x", Bytes{1, 0, 0, 0, 1, 'A', 'B'}, Bytes{0}, folder_);
  EXPECT_EQ(junk.code, 2);
  EXPECT_EQ(junk.error_text(),
            "Failed to convert arg 'file_name': junk data left in buffer after lifting (count: 1)");
  EXPECT_TRUE(server().requests_for("download").empty());
}

TEST_F(ClientFilesTest, UploadReturnsTheMessageOrRefusesBeforeSending) {
  auto client = signed_in();
  auto [message, uploaded] = upload(client, 104, Bytes{'%', 'P', 'D', 'F', '-'}, "Rechnung.pdf");
  ASSERT_EQ(uploaded.code, 0) << uploaded.error_text();
  auto reader = reader_of(message);
  // Skips the leading int64 of the message; the second one is the session the upload was made for.
  reader.read_i64();
  EXPECT_EQ(reader.read_i64(), 104);

  struct Case {
    std::size_t size;
    std::string name;
    std::string detail;
  };
  // The limit is 26 * 1024 * 1024 = 27262976 bytes, so the first case is exactly one byte too
  // large. The other two are small enough to fail on their type alone: "setup.EXE" is reported in
  // lower case, and a name without a dot yields an empty extension, leaving just ".".
  for (const auto& [size, name, detail] :
       {Case{27262977, "gross.pdf", "Datei zu groß (27262977 Bytes, max 27262976)"},
        Case{3, "setup.EXE", "Dateityp nicht erlaubt: .exe"},
        Case{3, "ohne-endung", "Dateityp nicht erlaubt: ."}}) {
    // Cleared for each case, so the empty list below proves that this refusal happened before
    // anything was sent.
    server().clear_requests();
    auto [bytes, refused] = upload(client, 104, Bytes(size, 'x'), name);
    EXPECT_EQ(refused.code, 1) << name;
    EXPECT_EQ(error_case(refused), kServer) << name;
    EXPECT_EQ(detail_of(refused), detail) << name;
    EXPECT_TRUE(server().requests().empty()) << name;
  }
}

}  // namespace
