/*
 * Checks the German text that an error shows to the user and the numbers behind the error kinds.
 * Errors are built directly, so no server is involved.
 */
#include "net/api_error.h"

#include <gtest/gtest.h>

namespace varnel::net {
namespace {

using login::TwoFactorState;

TEST(ApiErrorDisplay, GivesTheGermanUserTexts) {
  struct Case {
    ApiError error;
    const char* text;
  };
  // For a failed sign-in or a two-step state, a blank text gives way to the built-in one. Trimming
  // serves the comparison only: "  Invalid credentials.  " is recognised and replaced, but " Konto
  // gesperrt " keeps its spaces, and the lower-case variant is shown as sent. Forbidden differs:
  // an empty text that is present stays empty, and only a missing one gives the default.
  const Case cases[] = {
      {ApiError::LoginFailed{}, "E-Mail oder Passwort falsch."},
      {ApiError::LoginFailed{" \t"}, "E-Mail oder Passwort falsch."},
      {ApiError::LoginFailed{"  Invalid credentials.  "}, "E-Mail oder Passwort falsch."},
      {ApiError::LoginFailed{"Invalid credentials"}, "E-Mail oder Passwort falsch."},
      {ApiError::LoginFailed{"invalid credentials."}, "invalid credentials."},
      {ApiError::LoginFailed{" Konto gesperrt "}, " Konto gesperrt "},
      {ApiError::TwoFactor{TwoFactorState::required(true), "   "},
       "Zwei-Faktor-Code erforderlich."},
      {ApiError::TwoFactor{TwoFactorState::plain(TwoFactorState::Kind::invalid), {}},
       "Der Code stimmt nicht."},
      {ApiError::TwoFactor{TwoFactorState::plain(TwoFactorState::Kind::approvalPending), {}},
       "Warte auf dein Handy \u2026"},
      {ApiError::TwoFactor{TwoFactorState::plain(TwoFactorState::Kind::throttled), " Halt "},
       " Halt "},
      {ApiError::Unauthorized{}, "Sitzung abgelaufen. Bitte erneut anmelden."},
      {ApiError::Forbidden{}, "Keine Berechtigung."},
      {ApiError::Forbidden{""}, ""},
      {ApiError::NotFound{}, "Nicht gefunden."},
      {ApiError::NotFound{"Sitzung fehlt"}, "Sitzung fehlt"},
      {ApiError::Conflict{}, "Konflikt."},
      {ApiError::RateLimited{30}, "Zu viele Anfragen. Bitte später erneut."},
      {ApiError::Server{"Server-Fehler (503)"}, "Server-Fehler (503)"},
      {ApiError::Network{"Verbindung abgelehnt"}, "Netzwerkfehler: Verbindung abgelehnt"},
      {ApiError::Decoding{"x"}, "Antwort konnte nicht gelesen werden: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(ApiErrorDisplay, KindFollowsInterfaceOrder) {
  EXPECT_EQ(ApiError(ApiError::LoginFailed{}).kind(), ApiError::Kind::LoginFailed);
  // Pins the numbers, so a kind inserted before these, or a changed order, fails here.
  EXPECT_EQ(int(ApiError(ApiError::Decoding{""}).kind()), 9);
  EXPECT_EQ(int(ApiError(ApiError::RateLimited{}).kind()), 6);
}

}  // namespace
}  // namespace varnel::net
