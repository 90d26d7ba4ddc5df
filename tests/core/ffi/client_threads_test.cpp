// Many threads calling one server client object at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client_test_support.h"
#include "ffi/client_object.h"
#include "ffi/object_cell.h"
#include "testing/fake_server.h"

namespace {

using namespace varnel::testing;

// Across 8 threads and 6 rounds, (t + round) % 4 spreads the 48 turns evenly, 12 for each case, so
// reads, token writes and requests overlap on one client. Each call gets its own clone from
// client.ref(), because a method call consumes the reference it is given. Failures go into an
// atomic counter, which the main thread checks after the joins.
TEST(ClientThreadsTest, EightThreadsShareOneClient) {
  FakeServer server;
  const std::string token = server.issue_token("anna");
  ClientRef client(client_with_token(server.base_url(), token));
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::atomic<int> failures{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        switch ((t + round) % 4) {
          case 0: {
            auto [bytes, outcome] = call_buffer([&](CallStatus* s) {
              return varnel_core_fn_method_fficlient_get_session(client.ref(), 104, s);
            });
            if (outcome.code != 0) ++failures;
            break;
          }
          case 1: {
            // This stores the token the client already has, so the exact comparison in case 2
            // holds however the threads interleave.
            Outcome outcome = call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_set_token(client.ref(),
                                                        to_buffer(optional_text(token)), s);
            });
            if (outcome.code != 0) ++failures;
            break;
          }
          case 2: {
            auto [bytes, outcome] = call_buffer([&](CallStatus* s) {
              return varnel_core_fn_method_fficlient_token(client.ref(), s);
            });
            // The token comes back as optional text (tag byte, four length bytes, characters), so
            // it is compared in serialised form, while the base URL is plain text.
            if (outcome.code != 0 || bytes != optional_text(token)) ++failures;
            auto [url, url_outcome] = call_buffer([&](CallStatus* s) {
              return varnel_core_fn_method_fficlient_base_url(client.ref(), s);
            });
            if (url_outcome.code != 0 || text_of(url) != server.base_url()) ++failures;
            break;
          }
          default: {
            auto [bytes, outcome] = call_buffer(
                [&](CallStatus* s) { return varnel_core_fn_method_fficlient_me(client.ref(), s); });
            if (outcome.code != 0) ++failures;
            break;
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  // One reference is left, the one ClientRef owns; a higher count would mean a call kept its
  // clone.
  EXPECT_EQ(varnel::ffi::reference_count<varnel::ffi::FfiClient>(client.get()), 1);
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token) << request.action;
  }
}

}  // namespace
