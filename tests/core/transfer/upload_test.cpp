/*
 * Checks the upload rules as plain function calls, then whole uploads against a fake server. An
 * upload test first sets the server's chunk settings or scripts faults, then runs upload_file, and
 * last reads the server's request log to see what was sent. Retry waits go through a recorded
 * pacing, so a test can compare them.
 */
#include "net/upload.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../net/net_test_support.h"
#include "net/api_client.h"
#include "testing/fake_server_suite.h"

namespace {

namespace net = varnel::net;
using namespace varnel::net::upload;
using varnel::testing::FakeServer;

TEST(UploadRules, ExtensionsAndMimeTypes) {
  struct Case {
    std::string name;
    std::optional<std::string> extension;
    std::optional<std::string> allowed;
  };
  // Only the text after the last dot counts, in lower case: "archive.tar.gz" gives "gz". A name
  // with no dot, or with nothing after it, has no extension, while ".zip" has one although nothing
  // precedes the dot.
  const std::vector<Case> cases = {
      {"Report.PDF", "pdf", "pdf"},
      {"photo.JPG", "jpg", "jpg"},
      {"archive.tar.gz", "gz", std::nullopt},
      {"README", std::nullopt, std::nullopt},
      {"trailing.", std::nullopt, std::nullopt},
      {".zip", "zip", "zip"},
      {"x.Docx", "docx", "docx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension(c.name), c.extension) << c.name;
    EXPECT_EQ(allowed_extension(c.name), c.allowed) << c.name;
  }
  EXPECT_EQ(mime_type_for("pdf"), "application/pdf");
  EXPECT_EQ(mime_type_for("jpg"), "image/jpeg");
  EXPECT_EQ(mime_type_for("exe"), "application/octet-stream");
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(UploadRules, ChunkPlans) {
  struct Case {
    std::uint64_t size;
    std::int64_t chunk_size;
    std::optional<std::int64_t> total;
    std::uint64_t expected_size;
    std::uint64_t expected_count;
  };
  // A chunk size of zero or less falls back to 524288; 1048577 is two such chunks plus one byte,
  // hence 3. An empty file still gets one chunk.
  const std::vector<Case> cases = {
      {1048577, 0, std::nullopt, 524288, 3},
      {1048577, -5, std::nullopt, 524288, 3},
      {0, 0, std::nullopt, 524288, 1},
      {1000, 500, 5, 500, 5},
      // The server's count never leaves part of the file unsent ...
      {1000, 100, 2, 100, 10},
      // ... nor makes the upload send empty chunks without end.
      {1000, 500, INT64_MAX, 500, 2 + kMaxTrailingEmptyChunks},
      {1000, INT64_MAX, 3, INT64_MAX, 3},
  };
  for (const auto& c : cases) {
    const auto plan = plan_chunks(c.size, c.chunk_size, c.total);
    EXPECT_EQ(plan.chunk_size, c.expected_size) << c.size << "/" << c.chunk_size;
    EXPECT_EQ(plan.count, c.expected_count) << c.size << "/" << c.chunk_size;
  }
  // Offsets saturate at the end of the file instead of overflowing.
  const auto huge = plan_chunks(1000, INT64_MAX, 3);
  EXPECT_EQ(huge.bounds(0, 1000), (std::pair<std::uint64_t, std::uint64_t>{0, 1000}));
  // Chunk 2 would end at 3 * INT64_MAX, which 64 bits cannot hold. Both bounds stay at 1000, so
  // the chunk is empty.
  EXPECT_EQ(huge.bounds(2, 1000), (std::pair<std::uint64_t, std::uint64_t>{1000, 1000}));
  const auto small = plan_chunks(1048577, 0, std::nullopt);
  EXPECT_EQ(small.bounds(2, 1048577), (std::pair<std::uint64_t, std::uint64_t>{1048576, 1048577}));
}

class Upload : public varnel::testing::FakeServerSuite {
 protected:
  net::ApiClient client() const {
    return net::ApiClient::with_token(server_->base_url(), server_->issue_token(), pacing_.pacing);
  }
  void configure(nlohmann::json upload) const {
    server_->control_post("/__control/config", {{"upload", upload}});
  }
  // Reads the indexes from the logged multipart bodies, in order of arrival and with repeats kept.
  // The searched text is 22 characters long, so the number starts at + 22, and stoll stops at the
  // line break after it. Each body must contain the field.
  std::vector<std::int64_t> chunk_indexes() const {
    std::vector<std::int64_t> indexes;
    for (const auto& r : server_->requests_for("upload_chunk")) {
      const auto at = r.body.find("name=\"chunk_index\"\r\n\r\n");
      indexes.push_back(std::stoll(r.body.substr(at + 22)));
    }
    return indexes;
  }

  net::test::RecordedPacing pacing_;
};

std::vector<std::uint8_t> file_of(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

TEST_F(Upload, SendsThreeVerifiedChunksAndReturnsTheMessage) {
  configure({{"chunk_size", nullptr}, {"total_chunks", nullptr}});
  const auto bytes = file_of(1048577);
  const auto message = upload_file(client(), 104, bytes, "Bericht.PDF");
  // The streamed part runs only when the assertion fails, so error() is not touched on a
  // successful result.
  ASSERT_TRUE(message) << std::get<UploadError::Api>(message.error().value).error.display();
  EXPECT_EQ(message->session_id, 104);
  EXPECT_EQ(chunk_indexes(), (std::vector<std::int64_t>{0, 1, 2}));

  // Three different Content-Type values for three chunks show that each request got its own
  // multipart boundary.
  std::set<std::string> boundaries;
  for (const auto& r : server_->requests_for("upload_chunk")) {
    boundaries.insert(r.header("Content-Type").value_or(""));
  }
  EXPECT_EQ(boundaries.size(), 3u);
  const auto init = server_->requests_for("upload_init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].json_body()["mime_type"], "application/pdf");
  EXPECT_TRUE(server_->requests_for("upload_abort").empty());
}

TEST_F(Upload, SizeLimitAndExtensionAreCheckedBeforeSending) {
  // One byte over 26 * 1048576 = 27262976. The limit itself is still accepted, as the last upload
  // of this test shows.
  const auto over = upload_file(client(), 104, file_of(27262977), "a.pdf");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), UploadError{UploadError::TooLarge{27262977}});
  const auto exe = upload_file(client(), 104, file_of(10), "setup.EXE");
  ASSERT_FALSE(exe);
  EXPECT_EQ(exe.error(), UploadError{UploadError::ExtensionNotAllowed{"exe"}});
  EXPECT_TRUE(server_->requests().empty());

  const auto exact = upload_file(client(), 104, file_of(27262976), "a.zip");
  ASSERT_TRUE(exact);
  EXPECT_EQ(server_->requests_for("upload_init").size(), 1u);
}

TEST_F(Upload, ThreeFailuresOfOneChunkAbortOnce) {
  // The 100 bytes fit one chunk, so the three logged requests are three tries of it. Even a 403 is
  // retried before the upload gives up.
  server_->script_fault("upload_chunk", {{"kind", "status"}, {"status", 403}, {"times", 3}});
  const auto result = upload_file(client(), 104, file_of(100), "a.txt");
  ASSERT_FALSE(result);
  const auto* api = std::get_if<UploadError::Api>(&result.error().value);
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->error.kind(), net::ApiError::Kind::Forbidden);
  EXPECT_EQ(server_->requests_for("upload_chunk").size(), 3u);
  EXPECT_EQ(server_->requests_for("upload_abort").size(), 1u);
  EXPECT_TRUE(server_->requests_for("upload_finalize").empty());
  using std::chrono::milliseconds;
  // Waits lie between tries only: 500 ms after the first, 1000 ms after the second, none after the
  // last.
  EXPECT_EQ(*pacing_.waits, (std::vector{milliseconds(500), milliseconds(1000)}));
}

TEST_F(Upload, ChunkRecoveringOnItsThirdAttemptNeedsNoAbort) {
  server_->script_fault("upload_chunk", {{"kind", "drop"}, {"times", 2}});
  const auto result = upload_file(client(), 104, file_of(100), "a.txt");
  ASSERT_TRUE(result);
  EXPECT_EQ(server_->requests_for("upload_chunk").size(), 3u);
  EXPECT_TRUE(server_->requests_for("upload_abort").empty());
}

TEST_F(Upload, CompleteStopsSendingAndExtraChunksGoEmpty) {
  // 30 bytes need one chunk of 40, but the server asks for three. Its completion after the first
  // chunk wins over that count, and finalize is still sent.
  configure({{"chunk_size", 40}, {"total_chunks", 3}, {"complete_after", 1}});
  ASSERT_TRUE(upload_file(client(), 104, file_of(30), "a.csv"));
  EXPECT_EQ(chunk_indexes(), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(server_->requests_for("upload_finalize").size(), 1u);

  // Without the reset, index 0 of the first upload would still be in the log. Now 70 bytes fill
  // chunks 0 (40 bytes) and 1 (30 bytes), and 2 to 4 go out empty to reach the server's count.
  server_->reset();
  configure({{"chunk_size", 40}, {"total_chunks", 5}, {"complete_after", nullptr}});
  ASSERT_TRUE(upload_file(client(), 104, file_of(70), "a.csv"));
  EXPECT_EQ(chunk_indexes(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST_F(Upload, FinalizeFailureAbortsAndKeepsItsError) {
  server_->script_fault("upload_finalize",
                        {{"kind", "status"}, {"status", 409}, {"error", "kaputt"}});
  // The abort fails as well, so the check below proves that its 500 does not replace the 409 from
  // finalize.
  server_->script_fault("upload_abort", {{"kind", "status"}, {"status", 500}, {"times", -1}});
  const auto result = upload_file(client(), 104, file_of(10), "a.png");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            UploadError{UploadError::Api{net::ApiError(net::ApiError::Conflict{"kaputt"})}});
  // The abort fault is scripted with times -1 and does not run out, so it is removed here.
  server_->clear_faults();
}

}  // namespace
