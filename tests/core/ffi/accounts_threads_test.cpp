#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ffi/accounts_object.h"
#include "ffi/object_cell.h"
#include "ffi_test_util.h"
#include "varnel/core.h"

namespace varnel::ffi {
namespace {

using testing::fresh_status;
using testing::take_text;
using testing::to_buffer;

// Several threads call one object at once, each with its own cloned reference, as the user
// interface does: every call sees a whole store and the count ends where it began.
TEST(AccountsThreads, ConcurrentCallsSeeWholeStoresAndKeepTheCount) {
  CallStatus status = fresh_status();
  VarnelFfiAccounts* object = varnel_core_fn_constructor_ffiaccounts_new(&status);
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([object, t] {
      for (int i = 0; i < kRounds; ++i) {
        CallStatus s = fresh_status();
        varnel_core_fn_method_ffiaccounts_upsert(
            varnel_core_fn_clone_ffiaccounts(object, &s),
            to_buffer("https://s" + std::to_string(t) + ".example"),
            lower_to_buffer(std::optional<std::int64_t>(i)),
            lower_to_buffer(std::optional<std::string>("A")), &s);
        EXPECT_EQ(s.code, 0);
        std::string json = take_text(varnel_core_fn_method_ffiaccounts_to_json(
            varnel_core_fn_clone_ffiaccounts(object, &s), &s));
        auto parsed = nlohmann::json::parse(json);
        EXPECT_FALSE(parsed["active"].is_null());
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(reference_count<FfiAccounts>(object), 1);
  EXPECT_EQ(varnel_core_fn_method_ffiaccounts_count(object, &status),
            static_cast<std::uint32_t>(kThreads * kRounds));
  EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace varnel::ffi
