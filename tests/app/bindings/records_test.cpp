// The interface records: golden bytes, round trips, malformed buffers, equality and hashing.
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <cmath>
#include <limits>

#include "sample_records.h"
#include "test_support.h"

namespace varnel::app::bindings::testing {
namespace {

// Checks how interface records turn into bytes and back. The typed suite runs one test body over
// the types in AllRecords: sample<R>() supplies a filled-in value, bytesOf writes it, and readAll
// reads it again and throws when bytes are left over. The plain tests then pin the byte layout
// itself, since a reader and a writer that were wrong in the same way would still round-trip. Some
// of them patch single bytes at fixed offsets, so they depend on the field order and on the sample
// texts.
template <typename R>
class RecordRoundTrip : public ::testing::Test {};

// Declared without a body, so a type added to AllRecords needs a SAMPLE line as well, or the test
// does not link.
template <typename R>
R sample();
#define SAMPLE(R, f) \
  template <>        \
  R sample<R>() {    \
    return f();      \
  }
SAMPLE(FfiAccount, sampleAccount)
SAMPLE(FfiAgentUser, sampleAgentUser)
SAMPLE(FfiAuth, sampleAuth)
SAMPLE(FfiPermissions, samplePermissions)
SAMPLE(FfiMe, sampleMe)
SAMPLE(FfiAgentTokenInfo, sampleTokenInfo)
SAMPLE(FfiApproval, sampleApproval)
SAMPLE(FfiLoginTexts, sampleLoginTexts)
SAMPLE(FfiQrMatrix, sampleQr)
SAMPLE(FfiPairingUri, samplePairingUri)
SAMPLE(FfiPairOutcome, samplePairOutcome)
SAMPLE(FfiSession, sampleSession)
SAMPLE(FfiSessionList, sampleSessionList)
SAMPLE(FfiStats, sampleStats)
SAMPLE(FfiMessage, sampleMessage)
SAMPLE(FfiGetSession, sampleGetSession)
SAMPLE(FfiCustomerHistory, sampleHistory)
SAMPLE(FfiAiResult, sampleAiResult)
SAMPLE(FfiKbArticle, sampleArticle)
SAMPLE(FfiKbCategory, sampleCategoryTree)
SAMPLE(FfiKbList, sampleKbList)
SAMPLE(FfiCannedResponse, sampleCanned)
SAMPLE(FfiDepartment, sampleDepartment)
SAMPLE(FfiDepartmentMember, sampleMember)
SAMPLE(FfiDepartmentMembers, sampleMembers)
SAMPLE(FfiPushConfig, samplePushConfig)
SAMPLE(FfiTheme, sampleTheme)
#undef SAMPLE

using AllRecords =
    ::testing::Types<FfiAccount, FfiAgentUser, FfiAuth, FfiPermissions, FfiMe, FfiAgentTokenInfo,
                     FfiApproval, FfiLoginTexts, FfiQrMatrix, FfiPairingUri, FfiPairOutcome,
                     FfiSession, FfiSessionList, FfiStats, FfiMessage, FfiGetSession,
                     FfiCustomerHistory, FfiAiResult, FfiKbArticle, FfiKbCategory, FfiKbList,
                     FfiCannedResponse, FfiDepartment, FfiDepartmentMember, FfiDepartmentMembers,
                     FfiPushConfig, FfiTheme>;
TYPED_TEST_SUITE(RecordRoundTrip, AllRecords);

// Every record reads back equal and hashes alike; one byte short or one byte over is refused.
TYPED_TEST(RecordRoundTrip, ReadsBackAndRefusesBadLengths) {
  {
    const TypeParam value = sample<TypeParam>();
    Bytes bytes = bytesOf(value);
    const TypeParam back = readAll<TypeParam>(bytes);
    EXPECT_EQ(back, value);
    // Both hashes use seed 0; equal values must hash alike, or a QSet or QHash would fail to find
    // them.
    EXPECT_EQ(qHash(back, 0), qHash(value, 0));

    // Dropping the last byte has to make the converter itself fail, before readAll gets as far as
    // its leftover check.
    Bytes shortBytes(bytes.begin(), bytes.end() - 1);
    try {
      readAll<TypeParam>(shortBytes);
      ADD_FAILURE() << "a truncated record was read";
    } catch (const BindingError& error) {
      // A truncated trailing optional can also read as a wrong tag or a shorter value.
      EXPECT_NE(error.kind(), BindingError::Kind::incompleteData);
    }
    // Here the converter finishes normally and one byte remains, so the error comes from the
    // leftover check in readAll.
    bytes.push_back(0);
    try {
      readAll<TypeParam>(bytes);
      ADD_FAILURE() << "a record with a byte left over was read";
    } catch (const BindingError& error) {
      EXPECT_EQ(error.kind(), BindingError::Kind::incompleteData);
    }
  }
}

TEST(Records, GoldenBytes) {
  // The number 7 takes eight bytes, high byte first. The text follows as a four-byte length and
  // its UTF-8 bytes, and each absent optional is a single 0 byte.
  EXPECT_EQ(bytesOf(FfiAgentUser{7, "Ada", std::nullopt, std::nullopt}),
            concat({{0, 0, 0, 0, 0, 0, 0, 7}, {0, 0, 0, 3}, utf8("Ada"), {0, 0}}));
  EXPECT_EQ(bytesOf(FfiPermissions{true, false, false, true, false, false}),
            (Bytes{1, 0, 0, 1, 0, 0}));
  // Three numbers of eight bytes each give 24.
  EXPECT_EQ(bytesOf(FfiStats{1, 2, 3}).size(), 24u);

  FfiQrMatrix qr{21, QList<bool>(21 * 21, false)};
  // Sets cell 2 * 21 + 5 = 47 of the 441 cells.
  qr.dark[2 * 21 + 5] = true;
  const Bytes qrBytes = bytesOf(qr);
  // 441 one-byte cells follow eight leading bytes, the size and the list count at four bytes each,
  // which makes 449. Cell 47 therefore sits at byte 8 + 47 = 55.
  EXPECT_EQ(qrBytes.size(), 449u);
  EXPECT_EQ(qrBytes[8 + 47], 1);

  // A present empty text differs from an absent one.
  EXPECT_EQ(bytesOf(std::optional<QString>(QString())), (Bytes{1, 0, 0, 0, 0}));
  // Qt compares a null QString and an empty one as equal, so this line holds for either; the next
  // one checks that the optional is present at all.
  EXPECT_EQ(readAll<std::optional<QString>>(Bytes{1, 0, 0, 0, 0}), std::optional<QString>(""));
  EXPECT_NE(readAll<std::optional<QString>>(Bytes{1, 0, 0, 0, 0}), std::nullopt);

  // A category without sub-categories ends with an empty list.
  const Bytes leaf = bytesOf(FfiKbCategory{3, "x", std::nullopt, {}});
  // The sub-category list is written last, so the final four bytes are its count, here zero.
  EXPECT_EQ(Bytes(leaf.end() - 4, leaf.end()), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(readAll<FfiKbCategory>(bytesOf(sampleCategoryTree())), sampleCategoryTree());
}

TEST(Records, AnyNonZeroBoolByteReadsTrue) {
  EXPECT_EQ(readAll<FfiPermissions>(Bytes{2, 0, 0xFF, 0, 0, 1}),
            (FfiPermissions{true, false, true, false, false, true}));
  Bytes department = bytesOf(FfiDepartment{1, "", std::nullopt, false, std::nullopt, false});
  // Offset 13: eight bytes of id, four of length for the empty name, and one tag byte for the
  // absent optional. A longer name or a present optional would move it.
  department[8 + 4 + 1] = 0x05;  // isActive
  department.back() = 0x07;      // the value of a present autoAssign
  const FfiDepartment read = readAll<FfiDepartment>(department);
  EXPECT_TRUE(read.isActive);
  EXPECT_EQ(read.autoAssign, true);
}

TEST(Records, MalformedMessageYieldsNothing) {
  const Bytes message = bytesOf(sampleMessage());
  // End inside the last field (the MIME text).
  const Bytes truncated(message.begin(), message.end() - 3);
  try {
    readAll<FfiMessage>(truncated);
    FAIL();
  } catch (const BindingError& error) {
    // The length written before application/pdf still says 15, but only 12 bytes are left, so the
    // read runs past the end.
    EXPECT_EQ(error.kind(), BindingError::Kind::bufferOverflow);
  }
  // Option tag 02 in the fourth field (senderId).
  Bytes badTag = message;
  // Offset 28: two eight-byte ids, then a four-byte length and the eight letters of "customer".
  // Only 0 and 1 are valid tags, unlike bool bytes, where any non-zero value is true.
  badTag[8 + 8 + 4 + 8] = 2;
  try {
    readAll<FfiMessage>(badTag);
    FAIL();
  } catch (const BindingError& error) {
    EXPECT_EQ(error.kind(), BindingError::Kind::unexpectedOptionalTag);
  }
}

TEST(Records, EqualityAndHashingCoverEveryField) {
  FfiSession a = sampleSession();
  FfiSession b = a;
  b.unreadCount += 1;
  EXPECT_NE(a, b);

  FfiKbArticle nan = sampleArticle();
  nan.relevance = std::numeric_limits<double>::quiet_NaN();
  // NaN is unequal to itself, so a record holding one is unequal to itself too.
  EXPECT_NE(nan, nan);

  FfiKbArticle plusZero = sampleArticle();
  FfiKbArticle minusZero = sampleArticle();
  plusZero.relevance = 0.0;
  minusZero.relevance = -0.0;
  EXPECT_EQ(plusZero, minusZero);
  // 0.0 and -0.0 compare equal but differ in their bits, so hashing the raw bits would break the
  // rule that equal records hash alike.
  EXPECT_EQ(qHash(plusZero, 1), qHash(minusZero, 1));

  // Absent and present-but-empty are different values and hash apart in practice.
  FfiTheme absent{};
  FfiTheme empty{};
  empty.primary = QString();
  EXPECT_NE(absent, empty);

  QSet<FfiSession> set{a, b, a};
  // The second a is a duplicate and is dropped, while b stays because its unread count differs.
  EXPECT_EQ(set.size(), 2);
}

}  // namespace
}  // namespace varnel::app::bindings::testing
