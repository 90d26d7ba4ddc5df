// The outcome of a server operation: a value or an ApiError.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "net/api_error.h"

namespace varnel::net {

// Index 0 holds the value and index 1 the error, and ok() tests just that. Being nodiscard, a
// returned result that is ignored draws a warning.
template <class T>
class [[nodiscard]] ApiResult {
 public:
  ApiResult(T value) : value_(std::in_place_index<0>, std::move(value)) {}
  ApiResult(ApiError error) : value_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  bool has_value() const { return ok(); }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(value_); }
  const T& value() const& { return std::get<0>(value_); }
  // Lets the value be moved out, as in std::move(resolved).value(). If an error is held, std::get
  // throws std::bad_variant_access.
  T&& value() && { return std::get<0>(std::move(value_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const ApiError& error() const& { return std::get<1>(value_); }
  ApiError&& error() && { return std::get<1>(std::move(value_)); }

 private:
  std::variant<T, ApiError> value_;
};

// With no value to store, the presence of an error alone marks failure, so a default-constructed
// result is a success.
template <>
class [[nodiscard]] ApiResult<void> {
 public:
  ApiResult() = default;
  ApiResult(ApiError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  bool has_value() const { return ok(); }
  explicit operator bool() const { return ok(); }

  // Only when !ok().
  const ApiError& error() const& { return *error_; }
  // Dereferences the optional unchecked, so ok() must be tested first. Moving the error out leaves
  // the optional filled, and ok() stays false.
  ApiError&& error() && { return std::move(*error_); }

 private:
  std::optional<ApiError> error_;
};

}  // namespace varnel::net
