/*
 * Turns results of the login, accounts and pairing modules into the plain strings and records that
 * the interface entries lower into buffers. The functions keep no state of their own. Where the
 * inner call yields nothing, the result is nullopt and not a throw, so callers can treat bad input
 * as an ordinary answer. Records own their strings and vectors, so they stay valid after the inner
 * results are gone.
 */
#include "ffi/functions.h"

#include <utility>

#include "accounts/base_url.h"
#include "pairing/pairing_uri.h"
#include "varnel/login/attempt_id.h"
#include "varnel/login/qr.h"
#include "varnel/login/texts.h"

namespace varnel::ffi {

std::string core_version() {
  return "0.1.0";
}

std::string login_attempt_new() {
  return login::AttemptId::generate().text();
}

std::optional<FfiQrMatrix> login_qr(std::string_view text) {
  auto matrix = login::qr::qr_matrix(text);
  if (!matrix) return std::nullopt;
  // The flags are moved and the size is copied; both must describe the same square, so a size of
  // 21 goes with 441 flags.
  return FfiQrMatrix{matrix->size, std::move(matrix->dark)};
}

FfiLoginTexts login_texts(std::string_view lang) {
  // Binds to the module's own set of texts without copying it; the copies are made field by field
  // below.
  const login::texte::LoginTexts& t = login::texte::texts(lang);
  auto s = [](std::string_view text) { return std::string(text); };
  // Initialised by position, so this order must match the declaration of FfiLoginTexts; the
  // compiler cannot notice two swapped strings.
  return FfiLoginTexts{s(t.title),
                       s(t.number_hint),
                       s(t.waiting),
                       s(t.approved),
                       s(t.other_ways),
                       s(t.qr_hint),
                       s(t.renew),
                       s(t.use_code),
                       s(t.use_phone),
                       s(t.code_field),
                       s(t.code_hint),
                       s(t.cancel),
                       s(t.code_required),
                       s(t.code_invalid),
                       s(t.setup_incomplete),
                       s(t.denied),
                       s(t.expired),
                       s(t.setup_required),
                       s(t.totp_not_allowed),
                       s(t.throttled)};
}

std::string normalize_base_url(std::string_view url) {
  return accounts::normalize_base_url(url);
}

std::optional<FfiPairingUri> parse_pairing_uri(std::string_view uri) {
  auto parsed = pairing::crypto::parse_pairing_uri(uri);
  if (!parsed) return std::nullopt;
  // Moving out of parsed is fine because it is a local that is not read again.
  return FfiPairingUri{std::move(parsed->host), std::move(parsed->pairing_id),
                       std::move(parsed->server_public_key)};
}

}  // namespace varnel::ffi
