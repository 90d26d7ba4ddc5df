// FfiApiError, the declared error of the core's server operations, and FfiTwoFactorState.
#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "bindings/record_converters.h"
#include "bindings/records.h"

namespace varnel::app::bindings {

// The state of a two-step sign-in; the case order is the wire order.
struct FfiTwoFactorState {
  struct Required {
    bool approvalAvailable;
    bool operator==(const Required&) const = default;
  };
  struct Invalid {
    bool operator==(const Invalid&) const = default;
  };
  struct NotSetUp {
    bool operator==(const NotSetUp&) const = default;
  };
  struct ApprovalRequired {
    FfiApproval approval;
    bool operator==(const ApprovalRequired&) const = default;
  };
  struct ApprovalPending {
    bool operator==(const ApprovalPending&) const = default;
  };
  struct ApprovalDenied {
    bool operator==(const ApprovalDenied&) const = default;
  };
  struct ApprovalExpired {
    bool operator==(const ApprovalExpired&) const = default;
  };
  struct PhoneSetupRequired {
    bool operator==(const PhoneSetupRequired&) const = default;
  };
  struct TotpNotAllowed {
    bool operator==(const TotpNotAllowed&) const = default;
  };
  struct Throttled {
    bool operator==(const Throttled&) const = default;
  };

  enum class Kind {
    required,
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

  using Value =
      std::variant<Required, Invalid, NotSetUp, ApprovalRequired, ApprovalPending, ApprovalDenied,
                   ApprovalExpired, PhoneSetupRequired, TotpNotAllowed, Throttled>;
  Value value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  bool operator==(const FfiTwoFactorState&) const = default;
};

// The one declared error of the core interface. `detail` is the user text; what() is a
// debugging rendering that is never shown to users.
class FfiApiError : public std::exception {
 public:
  enum class Kind {
    LoginFailed,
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

  // Any case but TwoFactor.
  FfiApiError(Kind kind, QString detail);
  // The TwoFactor case.
  FfiApiError(FfiTwoFactorState state, QString detail);

  Kind kind() const { return kind_; }
  const QString& detail() const { return detail_; }
  // Present exactly for TwoFactor.
  const std::optional<FfiTwoFactorState>& state() const { return state_; }

  // The qualified type name, the case name and each field with its label and value.
  QString debugDescription() const;
  const char* what() const noexcept override { return what_.c_str(); }

  bool operator==(const FfiApiError& other) const {
    return kind_ == other.kind_ && state_ == other.state_ && detail_ == other.detail_;
  }

 private:
  Kind kind_;
  std::optional<FfiTwoFactorState> state_;
  QString detail_;
  std::string what_;
};

size_t qHash(const FfiTwoFactorState& value, size_t seed = 0);
size_t qHash(const FfiApiError& value, size_t seed = 0);

template <>
struct FfiConverter<FfiTwoFactorState> : BufferConverter<FfiTwoFactorState> {
  static FfiTwoFactorState read(ByteReader& reader);
  static void write(const FfiTwoFactorState& value, ByteWriter& writer);
};

template <>
struct FfiConverter<FfiApiError> : BufferConverter<FfiApiError> {
  static FfiApiError read(ByteReader& reader);
  static void write(const FfiApiError& value, ByteWriter& writer);
};

using FfiConverterTypeFfiTwoFactorState = FfiConverter<FfiTwoFactorState>;
using FfiConverterTypeFfiApiError = FfiConverter<FfiApiError>;

// The error handler of every operation that declares FfiApiError: lifts the error buffer and
// throws the error, or the BindingError of a malformed buffer (which then stays unreleased).
[[noreturn]] void throwFfiApiError(CoreLibrary& library, ByteBuffer error_buf);

}  // namespace varnel::app::bindings
