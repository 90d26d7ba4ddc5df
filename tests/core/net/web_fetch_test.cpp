// Fetching what an article names on the web: only http and https, nothing of the agent's sent
// along, every redirect hop checked, bounded in size.
#include "net/web_fetch.h"

#include <gtest/gtest.h>

#include "testing/fake_server_suite.h"

namespace varnel::net {
namespace {

TEST(WebFetch, TakesOnlyPublicWebUrls) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://example.com/bild.png", true},
      {"https://example.com/a/b.png?x=1#y", true},
      {"HTTPS://Example.COM/bild.png", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/bild.png", false},
      {"data:image/png;base64,AAAA", false},
      {"javascript:alert(1)", false},
      {"/bild.png", false},
      {"bild.png", false},
      {"//example.com/bild.png", false},
      {"http://nutzer:geheim@example.com/bild.png", false},
      {"http://nutzer@example.com/bild.png", false},
      {std::string("http://example.com/\0x", 21), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_web_url(c.url), c.allowed) << c.url;

  // Refused before any traffic.
  const HttpAgent agent;
  const auto refused = fetch_web_resource(agent, "file:///etc/passwd", 100);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ApiError::Kind::Network);
}

class WebFetchOnServer : public varnel::testing::FakeServerSuite {
 protected:
  // Serves `bytes` at `path` to anybody; returns its URL.
  std::string serve(const std::string& path, const std::string& bytes,
                    nlohmann::json options = nlohmann::json::object()) const {
    options["path"] = path;
    options["text"] = bytes;
    options["auth"] = false;
    options["mimetype"] = "image/png";
    return server_->control_post("/__control/file", options)["url"].get<std::string>();
  }
  ApiResult<std::string> fetch(const std::string& url, std::uint64_t max_bytes = 1000) const {
    return fetch_web_resource(agent_, url, max_bytes);
  }

  HttpAgent agent_;
};

TEST_F(WebFetchOnServer, BringsTheBodyAndSendsNothingOfTheAgents) {
  const std::string url = serve("/files/bild.png", "Bildbytes");
  const auto body = fetch(url);
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(*body, "Bildbytes");
  const auto log = server_->requests_for("download");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  for (const char* header : {"Authorization", "Cookie", "Range"})
    EXPECT_EQ(log[0].header(header), std::nullopt) << header;

  // Exactly at the limit is fine; a hop to another origin too.
  server_->script_fault("download", {{"kind", "redirect"}, {"location", "{alt}"}});
  const auto moved = fetch(url, 9);
  ASSERT_TRUE(moved) << moved.error().display();
  EXPECT_EQ(*moved, "Bildbytes");
}

TEST_F(WebFetchOnServer, FailuresAreNeverTheAgentsSignIn) {
  const std::string big(2000, 'x');
  struct Case {
    const char* name;
    std::function<std::string()> prepare;
    ApiError::Kind kind;
    std::size_t requests;
  };
  const std::string base = server_->base_url();
  const Case cases[] = {
      {"missing", [&] { return base + "/files/fehlt.png"; }, ApiError::Kind::NotFound, 1},
      {"refused",
       [&] {
         return serve("/files/a.png", "x", {{"status", 401}});
       },
       ApiError::Kind::Server, 1},
      {"forbidden",
       [&] {
         return serve("/files/b.png", "x", {{"status", 403}});
       },
       ApiError::Kind::Server, 1},
      {"server error",
       [&] {
         return serve("/files/c.png", "x", {{"status", 500}});
       },
       ApiError::Kind::Server, 1},
      {"declared over the limit", [&] { return serve("/files/d.png", big); },
       ApiError::Kind::Server, 1},
      {"over the limit without a length",
       [&] {
         return serve("/files/e.png", big, {{"length", "none"}});
       },
       ApiError::Kind::Server, 1},
      {"cut short",
       [&] {
         return serve("/files/f.png", "xy", {{"length", 10}});
       },
       ApiError::Kind::Network, 1},
      {"redirect to a file",
       [&] {
         server_->script_fault("download",
                               {{"kind", "redirect"}, {"location", "file:///etc/passwd"}});
         return serve("/files/g.png", "x");
       },
       ApiError::Kind::Network, 1},
      {"redirect to another scheme",
       [&] {
         server_->script_fault("download",
                               {{"kind", "redirect"}, {"location", "ftp://127.0.0.1/g.png"}});
         return serve("/files/h.png", "x");
       },
       ApiError::Kind::Network, 1},
      {"redirect with credentials",
       [&] {
         const std::string url = serve("/files/i.png", "x");
         server_->script_fault(
             "download", {{"kind", "redirect"},
                          {"location", "http://nutzer:geheim@" + url.substr(url.find("://") + 3)}});
         return url;
       },
       ApiError::Kind::Network, 1},
      {"endless redirects",
       [&] {
         server_->script_fault("download",
                               {{"kind", "redirect"}, {"location", "{self}"}, {"times", -1}});
         return serve("/files/j.png", "x");
       },
       ApiError::Kind::Network, 6},
  };
  for (const auto& c : cases) {
    server_->reset();
    const std::string url = c.prepare();
    const auto body = fetch(url);
    server_->clear_faults();
    ASSERT_FALSE(body) << c.name;
    EXPECT_EQ(body.error().kind(), c.kind) << c.name << ": " << body.error().display();
    EXPECT_EQ(server_->requests_for("download").size(), c.requests) << c.name;
  }
}

}  // namespace
}  // namespace varnel::net
