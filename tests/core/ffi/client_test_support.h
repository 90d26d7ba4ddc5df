// Helpers of the server client object tests: a handle owner, calls with a fresh status, and
// readers for the results the tests look into.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ffi/reader.h"
#include "ffi_test_util.h"
#include "varnel/core.h"

namespace varnel::testing {

// Owns one reference to a client; ref() clones one for a method call to consume.
class ClientRef {
 public:
  explicit ClientRef(VarnelFfiClient* client) : client_(client) {}
  ClientRef(const ClientRef&) = delete;
  ClientRef& operator=(const ClientRef&) = delete;
  ~ClientRef() {
    CallStatus status = fresh_status();
    if (client_ != nullptr) varnel_core_fn_free_fficlient(client_, &status);
  }

  VarnelFfiClient* ref() const {
    CallStatus status = fresh_status();
    return varnel_core_fn_clone_fficlient(client_, &status);
  }
  VarnelFfiClient* get() const { return client_; }

 private:
  VarnelFfiClient* client_;
};

inline VarnelFfiClient* new_client(const std::string& base_url) {
  CallStatus status = fresh_status();
  VarnelFfiClient* client = varnel_core_fn_constructor_fficlient_new(to_buffer(base_url), &status);
  EXPECT_EQ(status.code, 0);
  return client;
}

inline VarnelFfiClient* client_with_token(const std::string& base_url, const std::string& token) {
  CallStatus status = fresh_status();
  VarnelFfiClient* client = varnel_core_fn_constructor_fficlient_with_token(
      to_buffer(base_url), to_buffer(token), &status);
  EXPECT_EQ(status.code, 0);
  return client;
}

// The outcome of one entry call: its status code and the bytes of its error buffer.
struct Outcome {
  int code = 0;
  Bytes error;

  std::string error_text() const { return std::string(error.begin(), error.end()); }
};

inline Outcome outcome_of(CallStatus& status) {
  Outcome out{status.code, {}};
  if (status.code != 0) out.error = take_bytes(status.error_buf);
  return out;
}

// Runs `call(status)` with a fresh status; returns its result bytes (when it returns a buffer)
// and the outcome.
template <class Call>
std::pair<Bytes, Outcome> call_buffer(Call&& call) {
  CallStatus status = fresh_status();
  ByteBuffer result = std::forward<Call>(call)(&status);
  Outcome out = outcome_of(status);
  if (out.code != 0) {
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(result.len, 0u);
    EXPECT_EQ(result.capacity, 0u);
  }
  return {take_bytes(result), std::move(out)};
}

template <class Call>
Outcome call_void(Call&& call) {
  CallStatus status = fresh_status();
  std::forward<Call>(call)(&status);
  return outcome_of(status);
}

inline ffi::Reader reader_of(const Bytes& bytes) {
  return ffi::Reader({bytes.data(), bytes.size()});
}

// The case index of a serialised error (its first four bytes).
inline std::int32_t error_case(const Outcome& outcome) {
  auto reader = reader_of(outcome.error);
  return reader.read_i32();
}

// Serialised optional text, as the user interface sends it.
inline Bytes optional_text(const std::optional<std::string>& text) {
  if (!text) return {0};
  Bytes bytes = {1, 0, 0, 0, 0};
  const auto size = text->size();
  bytes[1] = static_cast<std::uint8_t>(size >> 24);
  bytes[2] = static_cast<std::uint8_t>(size >> 16);
  bytes[3] = static_cast<std::uint8_t>(size >> 8);
  bytes[4] = static_cast<std::uint8_t>(size);
  bytes.insert(bytes.end(), text->begin(), text->end());
  return bytes;
}

inline std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace varnel::testing
