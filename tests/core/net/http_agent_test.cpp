#include "net/http_agent.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel::net {
namespace {

// A loopback port that nothing listens on.
int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(HttpAgent, UnusableRequestsFailBeforeAnyTraffic) {
  HttpAgent agent;
  const std::string port = std::to_string(closed_port());
  const HttpRequest requests[] = {
      {HttpMethod::Get, "", {}, {}},
      {HttpMethod::Get, "/api.php?mod=x", {}, {}},
      {HttpMethod::Get, "example.org/api.php", {}, {}},
      {HttpMethod::Get, "ftp://127.0.0.1:" + port + "/", {}, {}},
      {HttpMethod::Get,
       "http://127.0.0.1:" + port + "/",
       {{"Authorization", "Bearer a\r\nX: y"}},
       {}},
      {HttpMethod::Get, "http://127.0.0.1:" + port + "/", {}, {}},
  };
  for (const auto& request : requests) {
    const auto outcome = agent.send(request);
    ASSERT_TRUE(std::holds_alternative<TransportError>(outcome)) << request.url;
    EXPECT_FALSE(std::get<TransportError>(outcome).message.empty());
  }
}

TEST(HttpResponse, FindsHeadersWithoutRegardToCase) {
  HttpResponse response;
  response.headers = {{"content-type", "a"}, {"Content-Type", "b"}};
  EXPECT_EQ(response.header("CONTENT-TYPE"), "a");
  EXPECT_EQ(response.header("Retry-After"), std::nullopt);
}

}  // namespace
}  // namespace varnel::net
