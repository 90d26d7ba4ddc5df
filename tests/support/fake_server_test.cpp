// Checks the launcher itself: ready line, TLS authority, request log, faults, teardown.
#include "testing/fake_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

namespace varnel::testing {
namespace {

// Drives real FakeServer child processes and checks what a client and the operating system see of
// them. The HTTP tests take a bearer token from the server, pass it with the URL to a blocking
// libcurl GET, and compare the Reply with the server's own request log. Each test builds its own
// server, so scripted faults and log entries cannot leak between tests. The last test needs no
// HTTP and looks only at the process id.
struct Reply {
  long status = 0;
  CURLcode rc = CURLE_OK;
  std::string body;
};

// Must return the full byte count, since libcurl treats any other value as a write error and
// aborts the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

Reply get(const std::string& url, const std::string& token, const std::string& ca_pem) {
  Reply r;
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  const std::string auth = "Authorization: Bearer " + token;
  headers = curl_slist_append(headers, auth.c_str());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // The wildcard overrides proxy settings from the environment, which could otherwise divert
  // loopback requests.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
  curl_blob blob{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
  if (!ca_pem.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    // Clears the default certificate directory, so only the supplied PEM can vouch for the server.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  r.rc = curl_easy_perform(h);
  // Stays 0 when no response arrived, for example after a failed TLS handshake.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return r;
}

std::string me_url(const FakeServer& s) {
  return s.base_url() + "/api.php?mod=support-external/me&area=frontend";
}

TEST(FakeServer, ServesTlsWithItsOwnAuthorityAndLogsRequests) {
  FakeServer server({.tls = true});
  ASSERT_NE(server.ca_pem().find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_EQ(server.base_url().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(server.relay_url().rfind("wss://127.0.0.1:", 0), 0u);

  const std::string token = server.issue_token("anna");
  Reply ok = get(me_url(server), token, server.ca_pem());
  ASSERT_EQ(ok.rc, CURLE_OK);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(nlohmann::json::parse(ok.body)["data"]["user"]["name"], "Anna Alt");

  // Without the test authority the certificate is not trusted.
  Reply untrusted = get(me_url(server), token, "");
  EXPECT_NE(untrusted.rc, CURLE_OK);

  auto log = server.requests_for("me");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, "/api.php?mod=support-external/me&area=frontend");
  EXPECT_EQ(log[0].header("authorization"), "Bearer " + token);
  EXPECT_TRUE(log[0].body.empty());
}

TEST(FakeServer, ScriptedFaultAnswersOnceThenNormalService) {
  FakeServer server;
  const std::string token = server.issue_token();
  server.script_fault("me", {{"kind", "status"}, {"status", 429}, {"retry_after", "7"}});
  EXPECT_EQ(get(me_url(server), token, "").status, 429);
  EXPECT_EQ(get(me_url(server), token, "").status, 200);
  // A 401 rather than 429 also shows that the fault is spent.
  EXPECT_EQ(get(me_url(server), "wrong", "").status, 401);
  server.reset();
  EXPECT_TRUE(server.requests().empty());
}

TEST(FakeServer, TeardownReapsTheChild) {
  int pid = 0;
  {
    FakeServer server({.relay = false});
    pid = server.pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0);
  }
  // Signal 0 only probes for existence. An unreaped zombie would still be found, so ESRCH proves
  // the destructor waited for the child.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace varnel::testing
