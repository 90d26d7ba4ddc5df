// Faults inside the core: caught at the interface and reported as an unexpected error.
#pragma once

#include <stdexcept>
#include <string>

namespace varnel::ffi {

// An internal fault with a message; reaches the caller as code 2 carrying that message.
class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An argument that could not be read from its boundary form; `reason` is the reader's text.
class LiftError : public std::runtime_error {
 public:
  explicit LiftError(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace varnel::ffi
