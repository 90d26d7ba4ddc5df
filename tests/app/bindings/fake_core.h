// A stand-in for the core's entry points: tracked buffers, scripted load-check answers and call
// statuses, so the app's side of the interface can be driven without the real library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "bindings/core_library.h"

namespace varnel::app::bindings::testing {

inline constexpr size_t kFakeChecksumCount = 77;

class FakeCore {
 public:
  FakeCore();
  ~FakeCore();
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  static FakeCore& current();

  // Entries pointing at this fake; operation entries are left empty unless a test sets them.
  CoreEntries entries();

  // A buffer as the core would hand it out, holding a copy of `bytes`.
  ByteBuffer makeBuffer(const std::vector<uint8_t>& bytes);
  // How often buffer_free was called for the buffer whose data is `data`.
  int freeCount(const uint8_t* data) const;
  // Buffers handed out (by makeBuffer or buffer_from_bytes) and not freed yet.
  size_t liveBuffers() const;
  // Bytes of every buffer buffer_from_bytes made, in order.
  const std::vector<std::vector<uint8_t>>& lowered() const { return lowered_; }
  bool sawDoubleFree() const { return doubleFree_; }

  // Load-check script.
  uint32_t contractVersion = 27;
  std::array<uint16_t, kFakeChecksumCount> checksumAnswers{};
  std::array<uint16_t, kFakeChecksumCount> checksumExpected{};
  int contractVersionCalls = 0;
  int checksumCalls = 0;
  int registrations = 0;
  const FfiWsListenerVtable* registeredVtable = nullptr;

  // Entry thunks (public so that generic thunks can reach them).
  ByteBuffer bufferFromBytes(ByteView view, CallStatus* status);
  void bufferFree(ByteBuffer buffer, CallStatus* status);
  uint16_t checksum(size_t index);

 private:
  struct Allocation {
    std::vector<uint8_t> storage;
    int frees = 0;
  };
  ByteBuffer allocate(const uint8_t* data, size_t len);

  std::map<const uint8_t*, Allocation> allocations_;
  std::vector<std::vector<uint8_t>> lowered_;
  std::vector<ChecksumCheck> checks_;
  bool doubleFree_ = false;
};

}  // namespace varnel::app::bindings::testing
