#include <gtest/gtest.h>

#include "ffi_test_util.h"
#include "varnel/core.h"

namespace varnel::ffi {
namespace {

using testing::fresh_status;
using testing::take_text;

TEST(Functions, CoreVersion) {
  CallStatus status = fresh_status();
  EXPECT_EQ(take_text(varnel_core_fn_func_core_version(&status)), "0.1.0");
  EXPECT_EQ(status.code, 0);
}

TEST(Functions, PollIntervalNeverTouchesItsStatus) {
  CallStatus status{-7, ByteBuffer{3, 1, reinterpret_cast<std::uint8_t*>(0x10)}};
  EXPECT_EQ(varnel_core_fn_func_login_poll_interval_ms(&status), 2000u);
  EXPECT_EQ(status.code, -7);
  EXPECT_EQ(status.error_buf.capacity, 3u);
  EXPECT_EQ(status.error_buf.len, 1u);
  EXPECT_EQ(status.error_buf.data, reinterpret_cast<std::uint8_t*>(0x10));
}

}  // namespace
}  // namespace varnel::ffi
