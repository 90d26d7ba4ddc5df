/*
 * Turns a stored ApiError into the German text a user reads. display() visits the variant, and the
 * kind held decides whether the server's message, a fixed sentence or a prefixed technical message
 * comes out. A two-step login error without a usable message gets a text chosen by its state.
 */
#include "net/api_error.h"

#include "json/decoders.h"
#include "varnel/login/texts.h"

namespace varnel::net {
namespace {

using login::TwoFactorState;

// The result is a view that owns nothing; display() copies it into a std::string before returning
// it.
std::string_view state_text(const TwoFactorState& state) {
  const auto& t = login::texte::texts("de");
  switch (state.kind()) {
    case TwoFactorState::Kind::required:
      return t.code_required;
    case TwoFactorState::Kind::invalid:
      return t.code_invalid;
    case TwoFactorState::Kind::notSetUp:
      return t.setup_incomplete;
    case TwoFactorState::Kind::approvalRequired:
      return t.number_hint;
    case TwoFactorState::Kind::approvalPending:
      return t.waiting;
    case TwoFactorState::Kind::approvalDenied:
      return t.denied;
    case TwoFactorState::Kind::approvalExpired:
      return t.expired;
    case TwoFactorState::Kind::phoneSetupRequired:
      return t.setup_required;
    case TwoFactorState::Kind::totpNotAllowed:
      return t.totp_not_allowed;
    case TwoFactorState::Kind::throttled:
      return t.throttled;
  }
  // Reached only by a kind value outside the cases above; without it the function could end
  // without a result.
  return t.code_required;
}

// Only a missing message gets the fallback. A present but empty one is returned as it is, unlike
// in the LoginFailed and TwoFactor branches.
std::string or_default(const std::optional<std::string>& message, std::string_view fallback) {
  return message ? *message : std::string(fallback);
}

// Merges the lambdas into one callable from which std::visit picks by type, so a new kind without
// a branch fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string ApiError::display() const {
  return std::visit(
      Overload{
          [](const LoginFailed& e) {
            if (!e.message) return std::string("E-Mail oder Passwort falsch.");
            // The trimmed text serves the comparison only: " Invalid credentials. " also gets the
            // German sentence, while other messages are returned with their blanks.
            const auto trimmed = json::trim_unicode_space(*e.message);
            if (trimmed.empty() || trimmed == "Invalid credentials" ||
                trimmed == "Invalid credentials.")
              return std::string("E-Mail oder Passwort falsch.");
            return *e.message;
          },
          [](const TwoFactor& e) {
            if (e.message && !json::trim_unicode_space(*e.message).empty()) return *e.message;
            return std::string(state_text(e.state));
          },
          [](const Unauthorized&) {
            return std::string("Sitzung abgelaufen. Bitte erneut anmelden.");
          },
          [](const Forbidden& e) { return or_default(e.message, "Keine Berechtigung."); },
          [](const NotFound& e) { return or_default(e.message, "Nicht gefunden."); },
          [](const Conflict& e) { return or_default(e.message, "Konflikt."); },
          [](const RateLimited&) { return std::string("Zu viele Anfragen. Bitte später erneut."); },
          [](const Server& e) { return e.message; },
          [](const Network& e) { return "Netzwerkfehler: " + e.message; },
          [](const Decoding& e) { return "Antwort konnte nicht gelesen werden: " + e.message; },
      },
      value_);
}

}  // namespace varnel::net
