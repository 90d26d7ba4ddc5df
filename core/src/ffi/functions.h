// The interface functions (version, sign-in helpers, address normalisation, pairing) and the
// records they return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ffi/api_error.h"
#include "ffi/codec.h"

namespace varnel::ffi {

// The 20 sign-in texts of one language, in wire order.
struct FfiLoginTexts {
  std::string title;
  std::string number_hint;
  std::string waiting;
  std::string approved;
  std::string other_ways;
  std::string qr_hint;
  std::string renew;
  std::string use_code;
  std::string use_phone;
  std::string code_field;
  std::string code_hint;
  std::string cancel;
  std::string code_required;
  std::string code_invalid;
  std::string setup_incomplete;
  std::string denied;
  std::string expired;
  std::string setup_required;
  std::string totp_not_allowed;
  std::string throttled;

  bool operator==(const FfiLoginTexts&) const = default;
};

struct FfiPairOutcome {
  std::string token;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> token_id;
  std::optional<std::string> user_name;
  std::string base_url;

  bool operator==(const FfiPairOutcome&) const = default;
};

struct FfiPairingUri {
  std::string host;
  std::string pairing_id;
  std::string server_public_key;

  bool operator==(const FfiPairingUri&) const = default;
};

struct FfiQrMatrix {
  std::uint32_t size = 0;
  std::vector<bool> dark;  // size * size, row by row from the top; true = dark

  bool operator==(const FfiQrMatrix&) const = default;
};

template <>
struct Codec<FfiLoginTexts> {
  static void write(Writer& w, const FfiLoginTexts& v);
};
template <>
struct Codec<FfiPairOutcome> {
  static void write(Writer& w, const FfiPairOutcome& v);
};
template <>
struct Codec<FfiPairingUri> {
  static void write(Writer& w, const FfiPairingUri& v);
};
template <>
struct Codec<FfiQrMatrix> {
  static void write(Writer& w, const FfiQrMatrix& v);
};

std::string core_version();
// 32 lower-case hex digits; throws when the system random source fails.
std::string login_attempt_new();

inline constexpr std::uint64_t kLoginPollIntervalMs = 2000;
constexpr std::uint64_t login_poll_interval_ms() noexcept {
  return kLoginPollIntervalMs;
}

// None when the text cannot be encoded.
std::optional<FfiQrMatrix> login_qr(std::string_view text);
FfiLoginTexts login_texts(std::string_view lang);
std::string normalize_base_url(std::string_view url);
// None for anything that is not a well-formed pairing link.
std::optional<FfiPairingUri> parse_pairing_uri(std::string_view uri);
// The body of `url` (http or https, nothing of the agent's sent along), at most `max_bytes`.
std::variant<std::string, FfiApiError> fetch_web_resource(std::string_view url,
                                                          std::uint64_t max_bytes);
std::variant<FfiPairOutcome, FfiApiError> redeem_pairing(std::string_view host,
                                                         std::string_view pairing_id,
                                                         std::string_view server_public_key,
                                                         std::string_view device_name,
                                                         std::string_view platform);

}  // namespace varnel::ffi
