/*
 * Calls the core's free functions through their C entries, as a foreign caller would, and decodes
 * what comes back. Arguments go in as buffers made by to_buffer, and results are copied out and
 * freed by take_bytes or take_text. Structured results are then either walked with Reader or
 * compared with bytes built by Wire. Most tests reuse one status for several calls and check its
 * code at the end, which works as long as no call in between fails.
 */
#include "ffi/functions.h"

#include <gtest/gtest.h>

#include <string>

#include "ffi/reader.h"
#include "ffi_test_util.h"
#include "varnel/core.h"

namespace varnel::ffi {
namespace {

using testing::Bytes;
using testing::fresh_status;
using testing::take_bytes;
using testing::take_text;
using testing::to_buffer;
using testing::Wire;

// An attempt id is 32 lower-case hexadecimal digits, and two calls in a row must give different
// ones.
TEST(Functions, VersionAndAttemptIds) {
  CallStatus status = fresh_status();
  EXPECT_EQ(take_text(varnel_core_fn_func_core_version(&status)), "0.1.0");
  const std::string first = take_text(varnel_core_fn_func_login_attempt_new(&status));
  const std::string second = take_text(varnel_core_fn_func_login_attempt_new(&status));
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(second.size(), 32u);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The status is filled with values no call would produce, and each must survive. The address 0x10
// is not real memory, so it may only be compared, not read or freed.
TEST(Functions, PollIntervalNeverTouchesItsStatus) {
  CallStatus status{-7, ByteBuffer{3, 1, reinterpret_cast<std::uint8_t*>(0x10)}};
  EXPECT_EQ(varnel_core_fn_func_login_poll_interval_ms(&status), 2000u);
  EXPECT_EQ(status.code, -7);
  EXPECT_EQ(status.error_buf.capacity, 3u);
  EXPECT_EQ(status.error_buf.len, 1u);
  EXPECT_EQ(status.error_buf.data, reinterpret_cast<std::uint8_t*>(0x10));
}

TEST(Functions, QrMatrix) {
  CallStatus status = fresh_status();
  // Even an empty text gives a matrix: a present tag, the side length 21, then 21 * 21 = 441 flags
  // in a counted list.
  Bytes bytes = take_bytes(varnel_core_fn_func_login_qr(to_buffer(std::string()), &status));
  ASSERT_EQ(status.code, 0);
  Reader r(bytes);
  ASSERT_TRUE(r.read_tag());
  EXPECT_EQ(r.read_u32(), 21u);
  ASSERT_EQ(r.read_count(), 441u);
  for (int i = 0; i < 441; ++i) r.read_bool();
  r.finish();

  // 8000 characters do not fit into a code. That is not an error: the result is the single byte 0
  // for "absent" and the status stays 0.
  Bytes none = take_bytes(varnel_core_fn_func_login_qr(to_buffer(std::string(8000, 'x')), &status));
  EXPECT_EQ(none, (Bytes{0}));
  EXPECT_EQ(status.code, 0);
}

// A region suffix is ignored, so "de-AT" gives the German texts, and an unknown language gives the
// English ones.
TEST(Functions, LoginTextsByLanguage) {
  CallStatus status = fresh_status();
  auto texts = [&](const std::string& lang) {
    return take_bytes(varnel_core_fn_func_login_texts(to_buffer(lang), &status));
  };
  const Bytes german = texts("de");
  EXPECT_EQ(texts("de-AT"), german);
  EXPECT_EQ(texts("xx"), texts("en"));
  EXPECT_NE(texts("en"), german);

  // Twenty texts and nothing else.
  Reader r(german);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(r.read_string().empty());
  r.finish();
  EXPECT_EQ(status.code, 0);
}

TEST(Functions, AddressAndPairingLink) {
  CallStatus status = fresh_status();
  EXPECT_EQ(take_text(varnel_core_fn_func_normalize_base_url(to_buffer(std::string("example.org")),
                                                             &status)),
            "https://example.org");
  EXPECT_EQ(
      take_bytes(varnel_core_fn_func_parse_pairing_uri(to_buffer(std::string("nope")), &status)),
      (Bytes{0}));
  const std::string id(64, 'a');
  const std::string link = "vrnpair-support://support.example.org/" + id + "/S0mEKey";
  Bytes parsed = take_bytes(varnel_core_fn_func_parse_pairing_uri(to_buffer(link), &status));
  EXPECT_EQ(parsed, (Bytes)Wire().some().str("support.example.org").str(id).str("S0mEKey"));
  EXPECT_EQ(status.code, 0);
}

// The byte 0xFF cannot occur in UTF-8 and stands at index 1, after the valid 'a', which is the
// position the message names. The failure is reported as an unexpected error with a plain text in
// the error buffer, and the result buffer is empty.
TEST(Functions, TopLevelTextMustBeUtf8) {
  CallStatus status = fresh_status();
  ByteBuffer result = varnel_core_fn_func_normalize_base_url(to_buffer(Bytes{'a', 0xFF}), &status);
  EXPECT_EQ(result.data, nullptr);
  ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'url': invalid UTF-8 sequence starting at byte 1");
}

}  // namespace
}  // namespace varnel::ffi
