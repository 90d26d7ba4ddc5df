/*
 * Checks how a file URL becomes a request and how the reply becomes bytes or an error. The table
 * tests cover the two pure steps, resolving a URL below the base URL and parsing Content-Range.
 * The Download fixture then runs whole downloads against a fake server and looks at both the
 * result and the server's request log, which shows retries, headers and the listener that was
 * reached. Waits between retries are recorded by pacing_, so their lengths can be compared
 * exactly. A raw server supplies replies with invalid bytes.
 */
#include "net/download.h"

#include <gtest/gtest.h>

#include <string>

#include "../net/net_test_support.h"
#include "ffi/utf8.h"
#include "net/api_client.h"
#include "testing/fake_server_suite.h"
#include "testing/raw_server.h"

namespace {

using namespace varnel::net;
using varnel::testing::FakeServer;

std::string text_of(const ApiError& e) {
  return e.display();
}

struct UrlCase {
  std::string file_url;
  std::string expected;  // resolved URL, or the error's text
};

class ResolveDownloadUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(ResolveDownloadUrl, StaysBelowTheBaseUrl) {
  const auto result = resolve_download_url("https://h.test/app", GetParam().file_url);
  // One column serves both outcomes: a resolved URL is compared as it is, a refusal by its error
  // text.
  EXPECT_EQ(result ? *result : text_of(result.error()), GetParam().expected);
}

// A rooted path is joined to the base path, not to the host. Comparison is by whole segments, so
// /apps does not pass for /app. In "files/%2e/../files/./a.pdf" the encoded dot is dropped, ".."
// removes the first "files", and files/a.pdf remains. "..%2fx" is kept as an ordinary name because
// an encoded slash separates nothing, and dots in a query are left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveDownloadUrl,
    testing::Values(
        UrlCase{"files/a.pdf", "https://h.test/app/files/a.pdf"},
        UrlCase{" /files/a.pdf ", "https://h.test/app/files/a.pdf"},
        UrlCase{"https://h.test/app/files/a.pdf", "https://h.test/app/files/a.pdf"},
        UrlCase{"   ", "Zu dieser Nachricht gibt es keine Datei."},
        UrlCase{"https://h.test/apps/a.pdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"https://h.test/app", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"https://evil.test/app/a.pdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"//evil.test/a.pdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"\\\\evil\\a.pdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"files\\a.pdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"files/a\npdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"files/a\u0085.pdf", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"x?u=http://evil.test", "Die Datei liegt nicht auf diesem Server."},
        // Dot segments, also percent-encoded, are resolved as the server will resolve them.
        UrlCase{"../../x", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"https://h.test/app/../tenantB/secret", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"https://h.test/app/..", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"%2e%2e/secret", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"files/%2E%2e/.%2E/x", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"/%2e./x?a=1", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"https://h.test/app/..\\b", "Die Datei liegt nicht auf diesem Server."},
        UrlCase{"./files/a.pdf", "https://h.test/app/files/a.pdf"},
        UrlCase{"files/%2e/../files/./a.pdf", "https://h.test/app/files/a.pdf"},
        UrlCase{"https://h.test/app/x/../files/a.pdf?q=../..",
                "https://h.test/app/files/a.pdf?q=../.."},
        UrlCase{"files/..", "https://h.test/app/"},
        UrlCase{"files/..%2fx", "https://h.test/app/files/..%2fx"},
        UrlCase{"files/a%2e%2e.pdf", "https://h.test/app/files/a%2e%2e.pdf"}));

TEST(ContentRange, Table) {
  struct Case {
    std::string text;
    std::optional<ContentRange> expected;
  };
  // The parser judges only the form: 0-49 of 100 is accepted here, and it is the download that
  // refuses it as incomplete. A total of '*' becomes nullopt inside a valid result, unlike a
  // refused text, which gives no result. 18446744073709551616 is 2^64, one more than 64 bits hold.
  const std::vector<Case> cases = {
      {"bytes 0-99/100", ContentRange{0, 99, 100}},
      {"  BYTES  0-99/*  ", ContentRange{0, 99, std::nullopt}},
      {"bytes +10-+99/100", ContentRange{10, 99, 100}},
      {"bytes 0-49/100", ContentRange{0, 49, 100}},
      {"items 0-99/100", std::nullopt},
      {"bytes 9-1/100", std::nullopt},
      {"bytes 0-99", std::nullopt},
      {"bytes -99/100", std::nullopt},
      {"bytes 0-99/abc", std::nullopt},
      {"bytes 0-18446744073709551616/*", std::nullopt},
      // The last value would make end + 1 wrap to zero.
      {"bytes 0-18446744073709551615/*", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_range(c.text), c.expected) << c.text;
}

class Download : public varnel::testing::FakeServerSuite {
 protected:
  ApiClient client() const {
    // Each call issues a new token, but all clients share pacing_, so their waits land in one
    // list.
    return ApiClient::with_token(server_->base_url(), server_->issue_token(), pacing_.pacing);
  }
  // Registers a file with the fake server and returns the path from its answer.
  std::string serve(nlohmann::json file) const {
    return server_->control_post("/__control/file", file)["path"].get<std::string>();
  }

  test::RecordedPacing pacing_{1003};  // 1003 mod 250 = 3 ms of jitter
};

TEST_F(Download, FetchesRelativeAndRootedPathsWithRangeAndToken) {
  serve({{"path", "/files/a.pdf"}, {"text", "hello file"}});
  for (const char* url : {"files/a.pdf", "/files/a.pdf"}) {
    // The log is emptied for each spelling, so the count of one below belongs to this download
    // alone.
    server_->clear_requests();
    const auto bytes = client().download_file(url, std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error().display();
    EXPECT_EQ(*bytes, "hello file");
    const auto log = server_->requests_for("download");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/files/a.pdf");
    // The open range asks for the whole file from byte 0; "identity" asks for it uncompressed, so
    // that byte positions and lengths refer to the file itself.
    EXPECT_EQ(log[0].header("Range"), "bytes=0-");
    EXPECT_EQ(log[0].header("Accept-Encoding"), "identity");
    EXPECT_TRUE(log[0].header("Authorization").value_or("").starts_with("Bearer "));
  }
}

TEST_F(Download, PartialContentCases) {
  const std::string body(100, 'x');
  struct Case {
    std::string content_range;
    std::string expected;  // "ok" or the error text
  };
  // The served text is the same in each case and only the stated range differs. The range must
  // start at 0 and, where the total is known, reach its end: 0-49 covers 50 of 100 bytes and is
  // refused, while '*' leaves no total to compare with.
  const std::vector<Case> cases = {
      {"bytes 0-99/100", "ok"},
      {"bytes 0-99/*", "ok"},
      {"BYTES 0-99/100", "ok"},
      {"bytes 0-49/100", "Datei: nur Bytes 0-49 von 100 geliefert"},
      {"bytes 10-99/100", "Datei: Bereich ab Byte 10 statt ab 0 erhalten"},
  };
  for (const auto& c : cases) {
    serve({{"path", "/files/r.bin"}, {"text", body}, {"content_range", c.content_range}});
    const auto result = client().download_file("files/r.bin", std::nullopt);
    EXPECT_EQ(result ? "ok" : result.error().display(), c.expected) << c.content_range;
  }
}

TEST_F(Download, RepeatsOnceWithoutRangeAfter416) {
  serve({{"path", "/files/e.txt"}, {"text", "abc"}, {"range", "refuse"}});
  const auto ok = client().download_file("files/e.txt", std::nullopt);
  ASSERT_TRUE(ok) << ok.error().display();
  EXPECT_EQ(*ok, "abc");
  auto log = server_->requests_for("download");
  // The first request carries the range and is answered with 416; the second drops the header and
  // gets the file.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[1].header("Range"));

  server_->clear_requests();
  // Now the request without a range is refused too. That second 416 is final, so the log stops at
  // two requests.
  serve({{"path", "/files/e.txt"}, {"text", "abc"}, {"range", "always_416"}});
  const auto failed = client().download_file("files/e.txt", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ApiError(ApiError::Server{"Server-Fehler (416)"}));
  EXPECT_EQ(server_->requests_for("download").size(), 2u);
  // Neither download waited: the repeat without a range follows at once and is not one of the
  // paced retries.
  EXPECT_TRUE(pacing_.waits->empty());
}

TEST_F(Download, StatusFailures) {
  const auto missing = client().download_file("files/none.bin", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Die Datei ist auf dem Server nicht mehr vorhanden.");
  // A missing file is a final answer, so it is not asked for again.
  EXPECT_EQ(server_->requests_for("download").size(), 1u);

  server_->clear_requests();
  serve({{"path", "/files/busy.bin"}, {"text", "x"}, {"status", 503}});
  const auto busy = client().download_file("files/busy.bin", std::nullopt);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind(), ApiError::Kind::Server);
  // A 503 is retried three times after the first request. The waits double from 500 ms, each with
  // the 3 ms of jitter: 500 + 3, 1000 + 3, 2000 + 3.
  EXPECT_EQ(server_->requests_for("download").size(), 4u);
  using std::chrono::milliseconds;
  EXPECT_EQ(*pacing_.waits,
            (std::vector{milliseconds(503), milliseconds(1003), milliseconds(2003)}));
}

TEST_F(Download, RefusesTooLargeBeforeReadingAndChecksLength) {
  // The stated length is one byte above the limit of 256 * 1024 * 1024 = 268435456, while "send"
  // is 0. The refusal must therefore rest on the announced length, and it is not retried.
  serve({{"path", "/files/big.bin"},
         {"size", 10},
         {"length", 268435457},
         {"send", 0},
         {"range", "ignore"}});
  auto result = client().download_file("files/big.bin", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "Datei zu groß zum Öffnen (268435457 Bytes, höchstens 268435456)");
  EXPECT_EQ(server_->requests_for("download").size(), 1u);

  serve({{"path", "/files/short.bin"}, {"size", 90}, {"length", "none"}, {"range", "ignore"}});
  // This reply states no length, so the size of 100 passed by the caller is what exposes the 90
  // bytes as incomplete.
  result = client().download_file("files/short.bin", 100);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "Netzwerkfehler: Datei unvollständig empfangen: 90 von 100 Bytes");
  // The log still holds the one request for big.bin. The short body counts as a network error and
  // adds four attempts.
  EXPECT_EQ(server_->requests_for("download").size(), 1u + 4u);

  // The caller's size alone is enough for a refusal, although the file itself has just 90 bytes.
  result = client().download_file("files/short.bin", 268435457);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "Datei zu groß zum Öffnen (268435457 Bytes, höchstens 268435456)");
}

TEST_F(Download, FollowsRedirectsOnlyBelowTheBaseUrl) {
  serve({{"path", "/files/a.txt"}, {"text", "here"}});
  server_->script_fault("download", {{"kind", "redirect"}, {"location", "{alt}"}, {"times", -1}});
  const auto elsewhere = client().download_file("files/a.txt", std::nullopt);
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().kind(), ApiError::Kind::Network);
  const auto log = server_->requests_for("download");
  // The refused redirect is treated as a network error and tried four times; each request arrived
  // at the main listener, so none followed the redirect to the other address.
  EXPECT_EQ(log.size(), 4u);
  for (const auto& request : log) EXPECT_EQ(request.listener, "main");
  // Without this, the redirect to the other address could also answer the next download.
  server_->clear_faults();

  server_->script_fault("download", {{"kind", "redirect"}, {"location", "{base}/files/a.txt"}});
  // other.txt was not registered, so the text "here" can only come from a.txt by way of the
  // redirect.
  const auto same = client().download_file("files/other.txt", std::nullopt);
  ASSERT_TRUE(same) << same.error().display();
  EXPECT_EQ(*same, "here");
}

// A hostile server's bytes (a Location, a status text, an error body) never make an error text
// that is not UTF-8.
TEST(DownloadFromAHostileServer, ErrorTextsAreUtf8) {
  // 0xff and 0xfe never occur in UTF-8, and 0xc3 starts a two-byte sequence that 0x28 cannot
  // complete. The stated lengths match the bodies (the JSON has 19 bytes with its two bad ones),
  // so the error text is built from a complete reply.
  const std::vector<std::string> replies = {
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\xff\xfe\x80\r\n"
      "Content-Length: 0\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: \xff\xfe://x/\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 307 Weiter\xff\r\nLocation: //\xc3\x28.test/a\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 403 Verboten \xff\xfe\r\nContent-Type: application/json\r\n"
      "Content-Length: 19\r\n\r\n{\"error\":\"nein \xff\xfe\"}",
      "HTTP/1.1 418 \xc3\x28\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n"
      "\xff\xfe\x80\x81",
  };
  for (const std::string& reply : replies) {
    // The handler refers to the loop's reply, which outlives the server because the server is
    // destroyed at the end of each pass.
    varnel::testing::RawServer server([&](int fd, const std::atomic<bool>& done) {
      varnel::testing::RawServer::read_request(fd, done);
      varnel::testing::RawServer::write_all(fd, reply);
    });
    test::RecordedPacing pacing;
    const auto client = ApiClient::with_token(server.base_url(), "tok", pacing.pacing);
    const auto result = client.download_file("files/a.pdf", std::nullopt);
    ASSERT_FALSE(result) << reply;
    const std::string text = result.error().display();
    // utf8_error gives nullopt for valid text. The kind of error is left open here, since only its
    // encoding matters.
    EXPECT_EQ(varnel::ffi::utf8_error(text), std::nullopt) << text;
  }
}

// With a base URL that has a path, neither the file URL nor a redirect leads the token out of it.
TEST_F(Download, NoRequestLeavesTheBasePath) {
  // Both files are called a.txt and differ in their text, so a download that climbed out of the
  // base path would return "outside".
  serve({{"path", "/files/sub/a.txt"}, {"text", "inside"}});
  serve({{"path", "/files/a.txt"}, {"text", "outside"}});
  const ApiClient below = ApiClient::with_token(server_->base_url() + "/files/sub",
                                                server_->issue_token(), pacing_.pacing);
  server_->clear_requests();
  for (const char* url :
       {"../a.txt", "%2e%2e/a.txt", "./%2E%2e/a.txt", "x/../../a.txt", "/.%2e/a.txt"}) {
    // These are refused while the URL is resolved. In "x/../../a.txt" the first ".." only cancels
    // x, and the second would leave /files/sub.
    const auto result = below.download_file(url, std::nullopt);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().display(), "Die Datei liegt nicht auf diesem Server.") << url;
  }
  for (const std::string location :
       {"{base}/files/sub/%2e%2e/a.txt", "{base}/files/sub/../a.txt", "/files/sub/.%2e/a.txt"}) {
    server_->script_fault("download",
                          {{"kind", "redirect"}, {"location", location}, {"times", -1}});
    // The file URL itself is fine here, so a request is sent, and it is the redirect that gets
    // refused. This shows as a network error instead of the message for a foreign file.
    const auto result = below.download_file("a.txt", std::nullopt);
    ASSERT_FALSE(result) << location;
    EXPECT_EQ(result.error().kind(), ApiError::Kind::Network) << location;
    server_->clear_faults();
  }
  // Covers everything logged since the log was cleared, so a single request outside the base path
  // in either loop fails the test.
  for (const auto& request : server_->requests()) {
    EXPECT_TRUE(request.path.starts_with("/files/sub/")) << request.target;
  }
  // Dot segments as such are allowed: this path resolves to a.txt below the base.
  const auto inside = below.download_file("./x/../a.txt", std::nullopt);
  ASSERT_TRUE(inside) << inside.error().display();
  EXPECT_EQ(*inside, "inside");
}

}  // namespace
