/*
 * Fixes the byte format in which values cross the C interface, in both directions. Golden bytes
 * pin the writer, a nested value goes through writer and reader together, and hand-made broken
 * buffers pin the reader's error messages. The remaining tests cover the limits on counts and the
 * UTF-8 check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ffi/codec.h"
#include "ffi/fault.h"
#include "ffi/utf8.h"
#include "ffi_test_util.h"

namespace varnel::ffi {
namespace {

using testing::Bytes;

template <class T>
Bytes encode(const T& value) {
  return testing::take_bytes(lower_to_buffer(value));
}

// Numbers are big-endian: 258 is 0x0102 and ends in 1, 2. Strings and lists begin with a four-byte
// count, which for a string means bytes and not characters, so "Aä" has length 3.
TEST(ByteFormat, GoldenBytes) {
  EXPECT_EQ(encode<std::int64_t>(1), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(encode<std::int64_t>(-1), Bytes(8, 0xFF));
  EXPECT_EQ(encode(std::vector<std::string>{}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(encode(std::optional<std::string>{}), (Bytes{0}));
  EXPECT_EQ(encode(std::optional<std::string>{""}), (Bytes{1, 0, 0, 0, 0}));
  EXPECT_EQ(encode(std::string{}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(encode(std::string{"Aä"}), (Bytes{0, 0, 0, 3, 'A', 0xC3, 0xA4}));
  EXPECT_EQ(encode(std::optional<std::int64_t>{258}), (Bytes{1, 0, 0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(encode(std::vector<bool>{true, false}), (Bytes{0, 0, 0, 2, 1, 0}));
  EXPECT_EQ(encode(std::uint32_t{0x01020304}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(encode(1.5), (Bytes{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));

  Writer w;
  w.write_case(1);
  EXPECT_EQ(testing::take_bytes(w.release()), (Bytes{0, 0, 0, 1}));
}

TEST(ByteFormat, NestedValuesRoundTrip) {
  using Nested = std::vector<std::optional<std::vector<std::int64_t>>>;
  // An absent list, an empty one and a filled one must stay distinct after the round trip.
  const Nested value{std::nullopt, std::vector<std::int64_t>{}, std::vector<std::int64_t>{-5, 7}};
  Bytes bytes = encode(value);
  EXPECT_EQ(read_exactly<Nested>(bytes), value);
}

// Calling finish inside the try block makes leftover bytes count as a failure too. Exceptions
// other than LiftError pass through and fail the test.
std::string read_failure(const Bytes& bytes, auto read) {
  try {
    Reader r(bytes);
    read(r);
    r.finish();
  } catch (const LiftError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(ByteFormat, ReaderFailuresCarryTheirReasons) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string reason;
  };
  auto opt_string = [](Reader& r) { Codec<std::optional<std::string>>::read(r); };
  // The numbers in a message are bytes left and bytes needed at the failing step. In the first row
  // the tag and length are already consumed, so one byte remains where two were declared.
  const Case cases[] = {
      {"declared length beyond the end",
       {1, 0, 0, 0, 2, 'A'},
       "not enough bytes remaining in buffer (1 < 2)"},
      {"bytes after the value",
       {1, 0, 0, 0, 1, 'A', 'B'},
       "junk data left in buffer after lifting (count: 1)"},
      {"tag other than 0 or 1", {2}, "unexpected tag byte for Option"},
      {"no tag at all", {}, "not enough bytes remaining in buffer (0 < 1)"},
      {"truncated length", {1, 0, 0}, "not enough bytes remaining in buffer (2 < 4)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_failure(c.bytes, opt_string), c.reason) << c.what;
  }
  EXPECT_EQ(read_failure({2}, [](Reader& r) { Codec<bool>::read(r); }),
            "unexpected byte for Boolean");
  // The count is read as a signed 32-bit number, so 0xFFFFFFFE means -2.
  EXPECT_EQ(read_failure({0xFF, 0xFF, 0xFF, 0xFE},
                         [](Reader& r) { Codec<std::vector<std::int64_t>>::read(r); }),
            "negative length -2 cannot be converted to a size");
  EXPECT_EQ(read_failure({0, 0, 0, 2, 0xC3, 0x28}, [](Reader& r) { Codec<std::string>::read(r); }),
            "invalid UTF-8 sequence starting at byte 0");
}

TEST(ByteFormat, HugeDeclaredCountFailsWithoutReservingIt) {
  // The count claims 2147483647 elements but only one follows. The first is read, and the second
  // finds 0 of its 8 bytes; reserving space for the claimed count up front would ask for about 16
  // GiB.
  Bytes bytes{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(read_failure(bytes, [](Reader& r) { Codec<std::vector<std::int64_t>>::read(r); }),
            "not enough bytes remaining in buffer (0 < 8)");
}

TEST(ByteFormat, WriterRefusesCountsBeyondInt32) {
  Writer w;
  // One past the largest signed 32-bit value would read back as a negative length.
  EXPECT_THROW(w.write_count(std::size_t{std::numeric_limits<std::int32_t>::max()} + 1), Fault);
  EXPECT_NO_THROW(w.write_count(std::numeric_limits<std::int32_t>::max()));
}

TEST(ByteFormat, Utf8Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The invalid rows are, in order, an overlong form, a surrogate, a value above U+10FFFF, a
  // sequence cut short and a lone continuation byte.
  const Case cases[] = {
      {"", true},          {"plain", true},         {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false}, {"\x80", false},         {"a\xE2\x82\xAC", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!utf8_error(c.text).has_value(), c.valid) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace varnel::ffi
