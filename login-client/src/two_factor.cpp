/*
 * Turns JSON about a second login step into a TwoFactorState and answers with an empty optional
 * when the input does not fit. parse_state_str parses text and passes the value to parse_state,
 * which finds the details object and picks a state by its totp_state string. An approval takes a
 * longer path, through read_approval into Approval::make, where its id, code and ranges are
 * checked before anything is stored.
 */
#include "varnel/login/two_factor.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace varnel::login {
namespace {

constexpr std::uint32_t kMaxExpiresIn = 3600;
constexpr std::uint32_t kDefaultExpiresIn = 120;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The range from '\t' to '\r' covers codes 9 to 13, and the result does not depend on the locale.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A JSON integer that is not negative, as an unsigned value.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
  // The parser stores 5 as unsigned, but a value built in code from a signed int is not, hence the
  // second test. 5.0 is a float and is refused.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The result points into the object, so it must not outlive it. A key holding JSON null still
// gives a non-null pointer.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<Approval> read_approval(const nlohmann::json& details) {
  // A null JSON value is no object, so a missing approval makes each lookup below return nullptr
  // and fails at the id check.
  static const nlohmann::json kAbsent;
  const nlohmann::json* approval = member(details, "approval");
  const nlohmann::json& object = approval != nullptr ? *approval : kAbsent;

  const auto* id = member(object, "id");
  const auto* number = member(object, "number");
  const auto* code = member(object, "code");
  if (id == nullptr || !id->is_string() || code == nullptr || !code->is_string() ||
      number == nullptr) {
    return std::nullopt;
  }
  const auto number_value = non_negative_integer(*number);
  // Checked before narrowing to 32 bits: 4294967301 would otherwise turn into 5 and pass the check
  // in make.
  if (!number_value || *number_value >= 100) return std::nullopt;

  std::string qr;
  if (const auto* q = member(object, "qr"); q != nullptr && q->is_string()) {
    qr = q->get<std::string>();
  }
  std::uint32_t expires_in = kDefaultExpiresIn;
  if (const auto* e = member(object, "expires_in"); e != nullptr) {
    if (const auto seconds = non_negative_integer(*e)) {
      // Clamped while still 64 bits wide, so 7200 becomes 3600 instead of being refused by make. A
      // negative or non-integer value keeps the default of 120.
      expires_in = static_cast<std::uint32_t>(std::min<std::uint64_t>(*seconds, kMaxExpiresIn));
    }
  }
  return Approval::make(id->get<std::string>(), static_cast<std::uint32_t>(*number_value),
                        code->get<std::string>(), std::move(qr), expires_in);
}

}  // namespace

std::optional<Approval> Approval::make(std::string id, std::uint32_t number, std::string code,
                                       std::string qr, std::uint32_t expires_in) {
  if (id.size() != 32 || !std::all_of(id.begin(), id.end(), is_hex)) return std::nullopt;
  if (code.size() != 8 || !std::all_of(code.begin(), code.end(), is_digit)) return std::nullopt;
  if (number >= 100 || expires_in > kMaxExpiresIn) return std::nullopt;
  Approval approval;
  approval.id_ = std::move(id);
  approval.number_ = number;
  approval.code_ = std::move(code);
  approval.qr_ = std::move(qr);
  approval.expires_in_ = expires_in;
  return approval;
}

std::string Approval::number_text() const {
  std::string text = std::to_string(number_);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

std::string Approval::code_grouped() const {
  // A code of another length is returned as it is; "12345678" becomes "1234 5678".
  if (code_.size() != 8) return code_;
  return code_.substr(0, 4) + ' ' + code_.substr(4);
}

std::string Approval::poll_code() const {
  std::string_view id = id_;
  while (!id.empty() && is_space(id.front())) id.remove_prefix(1);
  while (!id.empty() && is_space(id.back())) id.remove_suffix(1);
  return "APR" + std::string(id);
}

TwoFactorState TwoFactorState::required(bool approval_available) {
  TwoFactorState state(Kind::required);
  state.approval_available_ = approval_available;
  return state;
}

TwoFactorState TwoFactorState::approval_required(Approval approval) {
  TwoFactorState state(Kind::approvalRequired);
  state.approval_ = std::move(approval);
  return state;
}

TwoFactorState TwoFactorState::plain(Kind kind) {
  // This path has no approval to store, so the kind that needs one has to go through
  // approval_required.
  if (kind == Kind::approvalRequired) {
    throw std::invalid_argument("approvalRequired needs an approval");
  }
  return TwoFactorState(kind);
}

std::optional<TwoFactorState> parse_state(const nlohmann::json& value, bool is_details) {
  using Kind = TwoFactorState::Kind;
  const nlohmann::json* details = is_details ? &value : member(value, "details");
  if (details == nullptr || !details->is_object()) return std::nullopt;

  const auto* totp_state = member(*details, "totp_state");
  // Without a totp_state string, requires_2fa must be the JSON boolean true; 1 or "true" gives no
  // state.
  if (totp_state == nullptr || !totp_state->is_string()) {
    const auto* requires_2fa = member(*details, "requires_2fa");
    if (requires_2fa != nullptr && requires_2fa->is_boolean() && requires_2fa->get<bool>()) {
      return TwoFactorState::required(false);
    }
    return std::nullopt;
  }

  const auto& name = totp_state->get_ref<const std::string&>();
  if (name == "required") {
    const auto* available = member(*details, "approval_available");
    return TwoFactorState::required(available != nullptr && available->is_boolean() &&
                                    available->get<bool>());
  }
  if (name == "approval_required") {
    auto approval = read_approval(*details);
    // An unusable approval yields no state at all, rather than one that lacks its approval.
    if (!approval) return std::nullopt;
    return TwoFactorState::approval_required(std::move(*approval));
  }
  // Names match exactly, including case. The two states that carry data are handled above and stay
  // out of this table.
  static constexpr std::pair<std::string_view, Kind> kPlain[] = {
      {"invalid", Kind::invalid},
      {"setup_incomplete", Kind::notSetUp},
      {"approval_pending", Kind::approvalPending},
      {"approval_denied", Kind::approvalDenied},
      {"approval_expired", Kind::approvalExpired},
      {"setup_required", Kind::phoneSetupRequired},
      {"totp_not_allowed", Kind::totpNotAllowed},
      {"throttled", Kind::throttled},
  };
  for (const auto& [text, kind] : kPlain) {
    if (name == text) return TwoFactorState::plain(kind);
  }
  return std::nullopt;
}

std::optional<TwoFactorState> parse_state_str(std::string_view text, bool is_details) {
  // With exceptions off, a syntax error or empty text comes back as a discarded value.
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return parse_state(value, is_details);
}

}  // namespace varnel::login
