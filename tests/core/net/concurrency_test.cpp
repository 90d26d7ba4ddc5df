/*
 * Calls one client's copies from eight threads at once, and checks that no call fails and that
 * connections are shared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "net/api_client.h"
#include "net_test_support.h"
#include "testing/fake_server.h"

namespace varnel::net {
namespace {

TEST(SharedAgent, CopiesOfOneClientCallFromManyThreadsAtOnce) {
  testing::FakeServer server;
  test::RecordedPacing probe;
  const auto client = ApiClient::with_token(server.base_url(), server.issue_token(), probe.pacing);
  server.clear_requests();

  constexpr int kThreads = 8;
  constexpr int kCalls = 15;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread owns its copy, while failures is shared by reference and therefore atomic.
    threads.emplace_back([copy = client, &failures] {
      for (int i = 0; i < kCalls; ++i)
        if (!copy.me().ok()) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  const auto log = server.requests_for("me");
  EXPECT_EQ(log.size(), std::size_t(kThreads * kCalls));
  // Connections are reused across calls and threads, not opened per call.
  std::set<int> connections;
  for (const auto& request : log) connections.insert(request.conn);
  // For 120 requests at most 16 connections are allowed, two per thread, which leaves room for
  // some reopening.
  EXPECT_LE(connections.size(), std::size_t(2 * kThreads));
}

}  // namespace
}  // namespace varnel::net
