// FfiApiError and FfiTwoFactorState as read from an error buffer, compared and rendered.
#include "bindings/errors.h"

#include <gtest/gtest.h>

#include "sample_records.h"
#include "test_support.h"

namespace varnel::app::bindings::testing {
namespace {

using S = FfiTwoFactorState;

// Writes the count into the last of its four bytes, so the text may have at most 255 bytes. strlen
// counts UTF-8 bytes, as the format does.
Bytes text(const char* value) {
  return concat({{0, 0, 0, static_cast<uint8_t>(strlen(value))}, utf8(value)});
}

TEST(ApiError, ReadsEveryCaseWithItsFields) {
  const Bytes approval = bytesOf(sampleApproval());
  // The bytes are error case 2, state case 4, the approval's fields and then the detail text. Case
  // numbers in the buffer start at 1.
  const FfiApiError twoFactor = readAll<FfiApiError>(
      concat({{0, 0, 0, 2}, {0, 0, 0, 4}, approval, text("Bitte bestätigen")}));
  EXPECT_EQ(twoFactor.kind(), FfiApiError::Kind::TwoFactor);
  ASSERT_TRUE(twoFactor.state().has_value());
  EXPECT_EQ(*twoFactor.state(), S{S::ApprovalRequired{sampleApproval()}});
  EXPECT_EQ(twoFactor.detail(), QStringLiteral("Bitte bestätigen"));

  // State case 1 is followed by a single bool byte; 0x02 below shows that a nonzero byte other
  // than 1 also reads as true.
  const auto required = [](uint8_t byte) {
    return readAll<FfiApiError>(concat({{0, 0, 0, 2}, {0, 0, 0, 1, byte}, text("x")}));
  };
  EXPECT_EQ(*required(0x00).state(), S{S::Required{false}});
  EXPECT_EQ(*required(0x02).state(), S{S::Required{true}});

  // These cases hold just a detail. Case 2 is skipped because its state comes before the detail.
  // Numbers in the buffer are one above the enum's values, so 5 reads as the kind with value 4.
  for (int32_t number = 1; number <= 10; ++number) {
    if (number == 2) continue;
    const FfiApiError error = readAll<FfiApiError>(
        concat({{0, 0, 0, static_cast<uint8_t>(number)}, text("Netzwerkfehler: x")}));
    EXPECT_EQ(static_cast<int32_t>(error.kind()), number - 1);
    EXPECT_FALSE(error.state().has_value());
    EXPECT_EQ(error.detail(), QStringLiteral("Netzwerkfehler: x"));
  }
  // States without fields, so the detail follows at once. 1 and 4 carry data and are read above.
  for (int32_t state = 2; state <= 10; ++state) {
    if (state == 4) continue;
    const FfiApiError error = readAll<FfiApiError>(
        concat({{0, 0, 0, 2}, {0, 0, 0, static_cast<uint8_t>(state)}, text("")}));
    EXPECT_EQ(static_cast<int32_t>(error.state()->kind()), state - 1);
  }
}

TEST(ApiError, UnknownCaseNumbersAreRefused) {
  // 0 and 11 lie just outside the valid range of 1 to 10, tried first as the error's case and then
  // as the state inside case 2.
  for (const Bytes& bytes : {concat({{0, 0, 0, 0}, text("x")}), concat({{0, 0, 0, 11}, text("x")}),
                             concat({{0, 0, 0, 2}, {0, 0, 0, 0}, text("x")}),
                             concat({{0, 0, 0, 2}, {0, 0, 0, 11}, text("x")})}) {
    try {
      readAll<FfiApiError>(bytes);
      ADD_FAILURE() << "an unknown case was read";
    } catch (const BindingError& error) {
      EXPECT_EQ(error.kind(), BindingError::Kind::unexpectedEnumCase);
    }
  }
}

TEST(ApiError, EqualityAndHashingFollowCaseAndFields) {
  const FfiApiError a(FfiApiError::Kind::Unauthorized, "a");
  EXPECT_NE(a, FfiApiError(FfiApiError::Kind::Unauthorized, "b"));
  EXPECT_NE(a, FfiApiError(FfiApiError::Kind::Forbidden, "a"));
  EXPECT_EQ(a, FfiApiError(FfiApiError::Kind::Unauthorized, "a"));
  // Equal errors must hash alike under the same seed, or a QHash or QSet could hold both.
  EXPECT_EQ(qHash(a, 3), qHash(FfiApiError(FfiApiError::Kind::Unauthorized, "a"), 3));
  // The first pair differs in the state's case alone, the second in a field of the same case, so
  // comparing kinds would not be enough.
  EXPECT_NE(FfiApiError(S{S::Invalid{}}, "d"), FfiApiError(S{S::Throttled{}}, "d"));
  EXPECT_NE(S{S::Required{true}}, S{S::Required{false}});
}

TEST(ApiError, WritingMirrorsReading) {
  // Covers a state with a nested record, a state with a bool and an error with no state.
  for (const FfiApiError& error :
       {FfiApiError(S{S::ApprovalRequired{sampleApproval()}}, "d"),
        FfiApiError(S{S::Required{true}}, ""), FfiApiError(FfiApiError::Kind::Decoding, "x")}) {
    EXPECT_EQ(readAll<FfiApiError>(bytesOf(error)), error);
  }
  // The exact bytes are checked as well, since a writer and a reader with the same mistake would
  // still agree: case 1, then a count of 0 for the empty text.
  EXPECT_EQ(bytesOf(FfiApiError(FfiApiError::Kind::LoginFailed, "")),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(ApiError, DescriptionIsADebugRenderingNotTheDetail) {
  const FfiApiError network(FfiApiError::Kind::Network, "Netzwerkfehler: timeout");
  EXPECT_EQ(network.detail(), QStringLiteral("Netzwerkfehler: timeout"));
  // what() names the type, the case and each field with its label, and puts text in quotes. It is
  // compared in full, so renaming a label changes the expected string.
  EXPECT_STREQ(network.what(),
               "varnel::app::bindings::FfiApiError::Network(detail: \"Netzwerkfehler: timeout\")");
  const FfiApiError twoFactor(S{S::Required{true}}, "Code");
  EXPECT_STREQ(twoFactor.what(),
               "varnel::app::bindings::FfiApiError::TwoFactor(state: "
               "varnel::app::bindings::FfiTwoFactorState::required(approvalAvailable: true), "
               "detail: \"Code\")");
}

TEST(BindingErrors, DescriptionsAndCaseNames) {
  EXPECT_EQ(BindingError::bufferOverflow().description(),
            QStringLiteral("Reading the requested value would read past the end of the buffer"));
  EXPECT_EQ(BindingError::unexpectedCallError().description(),
            QStringLiteral("CALL_ERROR but no errorClass specified"));
  EXPECT_STREQ(BindingError::unexpectedNullPointer().what(), "Raw pointer value was null");
  // A core fault is described by the message it was given, while the other kinds checked here have
  // fixed texts.
  EXPECT_EQ(BindingError::coreFault("boom").description(), QStringLiteral("boom"));
  EXPECT_EQ(BindingError::unexpectedStaleHandle().caseName(),
            QStringLiteral("unexpectedStaleHandle"));
}

}  // namespace
}  // namespace varnel::app::bindings::testing
