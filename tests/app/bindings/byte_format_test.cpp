// The byte format as the app reads and writes it: golden bytes and malformed input.
#include <gtest/gtest.h>

#include <limits>

#include "test_support.h"

namespace varnel::app::bindings::testing {
namespace {

// Other exception types pass through to the test. When nothing is thrown, the failure is recorded
// and coreFault is returned, a kind that no caller here expects.
BindingError::Kind readFailure(const std::function<void()>& read) {
  try {
    read();
  } catch (const BindingError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "the read did not fail";
  return BindingError::Kind::coreFault;
}

TEST(ByteFormat, GoldenBytesOfPlainValues) {
  // Numbers are big-endian. Text, byte arrays and lists start with a four-byte count, an optional
  // with a tag byte of 0 or 1.
  EXPECT_EQ(bytesOf(QString()), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(bytesOf(QStringLiteral("abc")), (Bytes{0, 0, 0, 3, 0x61, 0x62, 0x63}));
  EXPECT_EQ(bytesOf(std::optional<int64_t>()), (Bytes{0}));
  EXPECT_EQ(bytesOf(std::optional<int64_t>(5)), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 5}));
  EXPECT_EQ(bytesOf(int64_t{-1}), Bytes(8, 0xFF));
  EXPECT_EQ(bytesOf(1.0), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytesOf(QList<int64_t>()), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(bytesOf(uint32_t{0x01020304}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(bytesOf(true), (Bytes{1}));
  // The explicit length keeps the zero byte, which would otherwise end the literal at once.
  EXPECT_EQ(bytesOf(QByteArray("\x00\xff", 2)), (Bytes{0, 0, 0, 2, 0x00, 0xFF}));
  // Non-ASCII text counts UTF-8 bytes, not characters.
  EXPECT_EQ(bytesOf(QStringLiteral("ä")), (Bytes{0, 0, 0, 2, 0xC3, 0xA4}));
}

TEST(ByteFormat, ReadsBackWhatItWrites) {
  EXPECT_EQ(readAll<QString>(bytesOf(QStringLiteral("Grüße \U0001F600"))),
            QStringLiteral("Grüße \U0001F600"));
  EXPECT_EQ(readAll<int64_t>(bytesOf(std::numeric_limits<int64_t>::min())),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(readAll<QList<QString>>(bytesOf(QList<QString>{"a", "", "c"})),
            (QList<QString>{"a", "", "c"}));
  EXPECT_EQ(readAll<QByteArray>(bytesOf(QByteArray("x\0y", 3))), QByteArray("x\0y", 3));
  EXPECT_EQ(readAll<std::optional<double>>(Bytes{1, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), 1.0);
}

TEST(ByteFormat, AnyNonZeroBoolByteIsTrue) {
  EXPECT_TRUE(readAll<bool>(Bytes{0x02}));
  EXPECT_TRUE(readAll<bool>(Bytes{0xFF}));
  EXPECT_FALSE(readAll<bool>(Bytes{0x00}));
  EXPECT_TRUE(FfiConverter<bool>::lift(int8_t{-3}));
}

TEST(ByteFormat, MalformedInputFailsWithItsError) {
  using K = BindingError::Kind;
  EXPECT_EQ(readFailure([] { readAll<std::optional<int64_t>>(Bytes{2}); }),
            K::unexpectedOptionalTag);
  // Three bytes cannot fill an eight-byte integer.
  EXPECT_EQ(readFailure([] { readAll<int64_t>(Bytes{0, 0, 0}); }), K::bufferOverflow);
  // A count promising more than the buffer holds.
  EXPECT_EQ(readFailure([] { readAll<QString>(Bytes{0, 0, 0, 4, 'a'}); }), K::bufferOverflow);
  // The count is 2147483647, the largest positive one, with no elements behind it. Reserving room
  // for that many integers up front would ask for about 16 GiB.
  EXPECT_EQ(readFailure([] {
              readAll<QList<int64_t>>(Bytes{0x7F, 0xFF, 0xFF, 0xFF});
            }),
            K::bufferOverflow);
  // A negative length is refused without reading or allocating.
  EXPECT_EQ(readFailure([] {
              readAll<QByteArray>(Bytes{0xFF, 0xFF, 0xFF, 0xFE, 1, 2});
            }),
            K::bufferOverflow);
  // Eight bytes make the integer, and the ninth is left over, which is an error of its own.
  EXPECT_EQ(readFailure([] { readAll<int64_t>(Bytes(9, 0)); }), K::incompleteData);
}

TEST(ByteFormat, FailedReadLeavesTheOffset) {
  const Bytes bytes{0, 0, 0, 7, 1, 2};
  ByteReader reader(bytes.data(), bytes.size());
  // This read moves the offset to 4 and leaves two bytes. The four-byte integer and the three-byte
  // view both fail without moving it, so the last two-byte read still finds 1 and 2.
  EXPECT_EQ(reader.readInt<int32_t>(), 7);
  EXPECT_THROW(reader.readInt<int32_t>(), BindingError);
  EXPECT_EQ(reader.offset(), 4u);
  EXPECT_THROW(reader.readView(3), BindingError);
  EXPECT_EQ(reader.offset(), 4u);
  EXPECT_EQ(reader.readInt<uint16_t>(), 0x0102);
}

TEST(ByteFormatDeathTest, TextThatIsNotUtf8EndsTheProcess) {
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. This ends the process
  // instead of raising a BindingError that a caller could catch.
  EXPECT_DEATH(readAll<QString>(Bytes{0, 0, 0, 2, 0xC3, 0x28}), "not valid UTF-8");
}

}  // namespace
}  // namespace varnel::app::bindings::testing
