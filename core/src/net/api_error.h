// The error of every server operation: ten kinds with their German user texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "varnel/login/two_factor.h"

namespace varnel::net {

// Holds one kind at a time in a variant, each with its own data. A caller can branch on kind() or
// as<K>() and show display() without knowing the kind.
class ApiError {
 public:
  struct LoginFailed {
    std::optional<std::string> message;
    bool operator==(const LoginFailed&) const = default;
  };
  // display() prefers the message if it has more than blanks, and otherwise picks a text by state.
  struct TwoFactor {
    login::TwoFactorState state;
    std::optional<std::string> message;
    bool operator==(const TwoFactor&) const = default;
  };
  struct Unauthorized {
    bool operator==(const Unauthorized&) const = default;
  };
  struct Forbidden {
    std::optional<std::string> message;
    bool operator==(const Forbidden&) const = default;
  };
  struct NotFound {
    std::optional<std::string> message;
    bool operator==(const NotFound&) const = default;
  };
  struct Conflict {
    std::optional<std::string> message;
    bool operator==(const Conflict&) const = default;
  };
  struct RateLimited {
    std::optional<std::uint64_t> retry_after;  // whole seconds
    bool operator==(const RateLimited&) const = default;
  };
  // Shown without a prefix, so whoever builds this error writes a complete user text.
  struct Server {
    std::string message;
    bool operator==(const Server&) const = default;
  };
  struct Network {
    std::string message;
    bool operator==(const Network&) const = default;
  };
  struct Decoding {
    std::string message;
    bool operator==(const Decoding&) const = default;
  };

  // The kinds in interface order; Kind(value().index()) is the kind of an error.
  enum class Kind : std::uint8_t {
    // Must keep the order of Value's alternatives, since kind() casts the variant index: 0 is
    // LoginFailed, 9 is Decoding. A kind inserted in one list only would shift those after it.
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
  using Value = std::variant<LoginFailed, TwoFactor, Unauthorized, Forbidden, NotFound, Conflict,
                             RateLimited, Server, Network, Decoding>;

  // Implicit, so a function returning ApiError can return a kind directly. An ApiResult needs
  // ApiError spelled out, because C++ chains no two user-defined conversions implicitly.
  ApiError(LoginFailed e) : value_(std::move(e)) {}
  ApiError(TwoFactor e) : value_(std::move(e)) {}
  ApiError(Unauthorized e) : value_(e) {}
  ApiError(Forbidden e) : value_(std::move(e)) {}
  ApiError(NotFound e) : value_(std::move(e)) {}
  ApiError(Conflict e) : value_(std::move(e)) {}
  ApiError(RateLimited e) : value_(e) {}
  ApiError(Server e) : value_(std::move(e)) {}
  ApiError(Network e) : value_(std::move(e)) {}
  ApiError(Decoding e) : value_(std::move(e)) {}

  Kind kind() const { return Kind(value_.index()); }
  const Value& value() const { return value_; }
  // Null when another kind is held. The pointer leads into this object and must not outlive it.
  template <class K>
  const K* as() const {
    return std::get_if<K>(&value_);
  }

  // The user text (German).
  std::string display() const;

  bool operator==(const ApiError&) const = default;

 private:
  Value value_;
};

}  // namespace varnel::net
