// FfiApiError, FfiTwoFactorState and FfiApproval: the error of server operations at the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ffi/codec.h"

namespace varnel::login {
class Approval;
class TwoFactorState;
}  // namespace varnel::login

namespace varnel::net {
class ApiError;
}  // namespace varnel::net

namespace varnel::ffi {

// One phone approval request.
struct FfiApproval {
  std::string id;
  std::uint32_t number = 0;
  std::string number_text;
  std::string code;
  std::string code_grouped;
  std::string qr;
  std::uint32_t expires_in = 0;
  std::string poll_code;

  static FfiApproval from(const login::Approval& approval);

  bool operator==(const FfiApproval&) const = default;
};

// The state of a two-step sign-in; case indexes from 1 in wire order.
struct FfiTwoFactorState {
  enum class Case : std::int32_t {
    Required = 1,
    Invalid,
    NotSetUp,
    ApprovalRequired,
    ApprovalPending,
    ApprovalDenied,
    ApprovalExpired,
    PhoneSetupRequired,
    TotpNotAllowed,
    Throttled,
  };

  Case kind = Case::Required;
  bool approval_available = false;      // Required only
  std::optional<FfiApproval> approval;  // ApprovalRequired only

  static FfiTwoFactorState from(const login::TwoFactorState& state);

  bool operator==(const FfiTwoFactorState&) const = default;
};

// The one error of server operations: its kind and German user text; TwoFactor also its state.
struct FfiApiError {
  enum class Case : std::int32_t {
    LoginFailed = 1,
    TwoFactor,
    Unauthorized,
    Forbidden,
    NotFound,
    Conflict,
    RateLimited,
    Server,
    Network,
    Decoding,
  };

  Case kind = Case::Server;
  std::string detail;
  std::optional<FfiTwoFactorState> state;  // TwoFactor only

  static FfiApiError from(net::ApiError error);

  bool operator==(const FfiApiError&) const = default;
};

template <>
struct Codec<FfiApproval> {
  static void write(Writer& w, const FfiApproval& v);
};

template <>
struct Codec<FfiTwoFactorState> {
  static void write(Writer& w, const FfiTwoFactorState& v);
};

template <>
struct Codec<FfiApiError> {
  static void write(Writer& w, const FfiApiError& v);
};

}  // namespace varnel::ffi
