// Outcome<T>: the value or the caught error of one background call.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

#include "bindings/binding_error.h"
#include "bindings/errors.h"

namespace varnel::app::model {

// Any failure that is neither declared by the core nor a broken interface contract.
struct OtherError {
  QString description;
};

// Every way a core call can fail, as a value.
using CallError = std::variant<bindings::FfiApiError, bindings::BindingError, OtherError>;

// The declared core error inside `error`, or null.
inline const bindings::FfiApiError* apiError(const CallError& error) {
  return std::get_if<bindings::FfiApiError>(&error);
}

inline bool isUnauthorized(const CallError& error) {
  const bindings::FfiApiError* api = apiError(error);
  return api != nullptr && api->kind() == bindings::FfiApiError::Kind::Unauthorized;
}

// What a call without a result yields on success.
struct Done {
  bool operator==(const Done&) const = default;
};

template <typename T>
class Outcome {
 public:
  using Value = T;

  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(CallError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // Only when !ok().
  const CallError& error() const { return std::get<1>(state_); }

  // The declared core error, or null (also on success).
  const bindings::FfiApiError* apiError() const {
    return ok() ? nullptr : model::apiError(error());
  }

 private:
  std::variant<T, CallError> state_;
};

}  // namespace varnel::app::model
