/*
 * Checks how errors from the network layer are turned into the form that crosses the C interface:
 * a kind, a display text and, for two-factor errors, a state. Tables pair each source error with
 * the expected text, including texts with broken UTF-8. The last test follows the two-factor
 * states, from the fields of an approval down to the kinds that carry no data.
 */
#include <gtest/gtest.h>

#include "ffi/api_error.h"
#include "ffi/utf8.h"
#include "ffi/writer.h"
#include "net/api_error.h"
#include "varnel/login/texts.h"
#include "varnel/login/two_factor.h"

namespace varnel::ffi {
namespace {

using net::ApiError;
using Case = FfiApiError::Case;

TEST(ApiErrorConversion, KindAndDisplayText) {
  struct Row {
    ApiError error;
    Case kind;
    std::string detail;
  };
  // A login failure shows a fixed German text in place of the server's words, while Forbidden
  // prefers the server's message when there is one. The 30 of RateLimited does not appear in the
  // text, and an empty Server message stays empty.
  const Row rows[] = {
      {ApiError::LoginFailed{std::string("Invalid credentials")}, Case::LoginFailed,
       "E-Mail oder Passwort falsch."},
      {ApiError::Unauthorized{}, Case::Unauthorized, "Sitzung abgelaufen. Bitte erneut anmelden."},
      {ApiError::Forbidden{}, Case::Forbidden, "Keine Berechtigung."},
      {ApiError::Forbidden{std::string("Nur Admins")}, Case::Forbidden, "Nur Admins"},
      {ApiError::RateLimited{30}, Case::RateLimited, "Zu viele Anfragen. Bitte später erneut."},
      {ApiError::Server{""}, Case::Server, ""},
      {ApiError::Network{"weg"}, Case::Network, ApiError(ApiError::Network{"weg"}).display()},
      {ApiError::Decoding{"kaputt"}, Case::Decoding,
       ApiError(ApiError::Decoding{"kaputt"}).display()},
  };
  for (const auto& row : rows) {
    FfiApiError out = FfiApiError::from(row.error);
    EXPECT_EQ(out.kind, row.kind) << row.detail;
    EXPECT_EQ(out.detail, row.detail);
    EXPECT_EQ(out.state, std::nullopt);
  }
}

// The last guard: whatever bytes an error or a record text holds, what crosses the interface
// is valid UTF-8, with U+FFFD for each bad sequence.
TEST(ApiErrorConversion, TextsThatAreNotUtf8CrossAsUtf8) {
  struct Row {
    ApiError error;
    std::string detail;
  };
  // Each byte that cannot belong to a character gets its own U+FFFD. In the second row 0xC3 lacks
  // its second byte, so only it is replaced and the "(" after it survives. The third row is an
  // encoded surrogate, which UTF-8 forbids, and yields three replacements.
  const Row rows[] = {
      {ApiError::Network{"Weiterleitung abgelehnt: http://h/\xff\xfe\x80"},
       "Netzwerkfehler: Weiterleitung abgelehnt: http://h/\uFFFD\uFFFD\uFFFD"},
      {ApiError::Server{"kaputt \xc3\x28"}, "kaputt \uFFFD("},
      {ApiError::Forbidden{std::string("\xed\xa0\x80")}, "\uFFFD\uFFFD\uFFFD"},
      {ApiError::Decoding{"ok ✓"}, "Antwort konnte nicht gelesen werden: ok ✓"},
  };
  for (const Row& row : rows) {
    const FfiApiError converted = FfiApiError::from(row.error);
    EXPECT_EQ(converted.detail, row.detail);
    Writer writer;
    // The display text goes to the writer without passing through FfiApiError::from, so this path
    // is checked on its own.
    writer.write_string(row.error.display());
    const auto& bytes = writer.array();
    // A string is written with a four-byte length in front, which is skipped here.
    const std::string written(reinterpret_cast<const char*>(bytes.data()) + 4, bytes.size() - 4);
    EXPECT_EQ(written, row.detail);
    EXPECT_EQ(utf8_error(written), std::nullopt);
  }
}

TEST(ApiErrorConversion, TwoFactorCarriesItsState) {
  FfiApiError required =
      FfiApiError::from(ApiError::TwoFactor{login::TwoFactorState::required(true), std::nullopt});
  EXPECT_EQ(required.kind, Case::TwoFactor);
  EXPECT_EQ(required.state, (FfiTwoFactorState{FfiTwoFactorState::Case::Required, true, {}}));
  // With no message from the server, the text is chosen by the state.
  EXPECT_EQ(required.detail, login::texte::texts("de").code_required);

  auto approval = login::Approval::make(std::string(32, 'f'), 7, "12345678", "qr-text", 90);
  ASSERT_TRUE(approval);
  FfiApiError needs = FfiApiError::from(
      ApiError::TwoFactor{login::TwoFactorState::approval_required(*approval), std::nullopt});
  ASSERT_TRUE(needs.state);
  EXPECT_EQ(needs.state->kind, FfiTwoFactorState::Case::ApprovalRequired);
  // The record carries ready-made display forms beside the raw values: 7 becomes "07", "12345678"
  // is grouped as "1234 5678", and the identifier also appears with "APR" in front.
  EXPECT_EQ(needs.state->approval,
            (FfiApproval{std::string(32, 'f'), 7, "07", "12345678", "1234 5678", "qr-text", 90,
                         "APR" + std::string(32, 'f')}));
  EXPECT_EQ(needs.detail, login::texte::texts("de").number_hint);

  using Kind = login::TwoFactorState::Kind;
  const Kind plain[] = {Kind::invalid,        Kind::notSetUp,        Kind::approvalPending,
                        Kind::approvalDenied, Kind::approvalExpired, Kind::phoneSetupRequired,
                        Kind::totpNotAllowed, Kind::throttled};
  for (Kind kind : plain) {
    FfiApiError out = FfiApiError::from(
        ApiError::TwoFactor{login::TwoFactorState::plain(kind), std::string("Server sagt")});
    ASSERT_TRUE(out.state);
    // Comparing the numbers ties the two enums together: inserting or moving a kind in just one of
    // them fails here.
    EXPECT_EQ(static_cast<int>(out.state->kind), static_cast<int>(kind));
    // A message from the server takes precedence over the state's own text.
    EXPECT_EQ(out.detail, "Server sagt");
  }
}

}  // namespace
}  // namespace varnel::ffi
