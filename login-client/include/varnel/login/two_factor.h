// Two-step sign-in states and phone approval requests read from a refused password sign-in.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::login {

// One phone approval request. Instances exist only through `make`, so every invariant holds:
// `id` is 32 hex digits, `number` is below 100, `code` is 8 decimal digits, `expires_in` <= 3600.
class Approval {
 public:
  static std::optional<Approval> make(std::string id, std::uint32_t number, std::string code,
                                      std::string qr, std::uint32_t expires_in);

  const std::string& id() const { return id_; }
  std::uint32_t number() const { return number_; }
  const std::string& code() const { return code_; }
  const std::string& qr() const { return qr_; }
  std::uint32_t expires_in() const { return expires_in_; }

  // The number with at least two digits ("07").
  std::string number_text() const;
  // "1234 5678" for an eight-digit code, otherwise the code unchanged.
  std::string code_grouped() const;
  // The one-time code that polls this approval: "APR" and the identifier.
  std::string poll_code() const;

  friend bool operator==(const Approval&, const Approval&) = default;

 private:
  Approval() = default;

  std::string id_;
  std::uint32_t number_ = 0;
  std::string code_;
  std::string qr_;
  std::uint32_t expires_in_ = 0;
};

// The state of a two-step sign-in: a tagged union of ten cases.
class TwoFactorState {
 public:
  // Numbered as the cases of the interface's two-factor state.
  enum class Kind : std::uint8_t {
    required = 1,
    invalid,
    notSetUp,
    approvalRequired,
    approvalPending,
    approvalDenied,
    approvalExpired,
    phoneSetupRequired,
    totpNotAllowed,
    throttled,
  };

  static TwoFactorState required(bool approval_available);
  static TwoFactorState approval_required(Approval approval);
  // A case without payload; `required` gives approval_available false, and `approvalRequired`
  // is not allowed here (it needs an approval).
  static TwoFactorState plain(Kind kind);

  Kind kind() const { return kind_; }
  // True only for `required` with phone approval offered.
  bool approval_available() const { return approval_available_; }
  // The approval of `approvalRequired`; null for every other case.
  const Approval* approval() const { return approval_ ? &*approval_ : nullptr; }

  friend bool operator==(const TwoFactorState&, const TwoFactorState&) = default;

 private:
  explicit TwoFactorState(Kind kind) : kind_(kind) {}

  Kind kind_;
  bool approval_available_ = false;
  std::optional<Approval> approval_;
};

// Reads the state from a refusal body (its `details` object), or from the details object itself
// when `is_details` is true. Anything malformed or unexpected gives none.
std::optional<TwoFactorState> parse_state(const nlohmann::json& value, bool is_details);

// `parse_state` of a JSON text; none when the text is not one JSON document.
std::optional<TwoFactorState> parse_state_str(std::string_view text, bool is_details);

}  // namespace varnel::login
