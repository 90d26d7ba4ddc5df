// One loaded core: its entry points and the once-per-process check that it matches this build.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "bindings/boundary.h"
#include "bindings/core_entries.h"
#include "bindings/listener_vtable.h"

namespace varnel::app::bindings {

inline constexpr uint32_t kExpectedContractVersion = 27;

// One checksum entry of the core together with the value this build expects from it.
struct ChecksumCheck {
  const char* operation;
  uint16_t (*entry)();
  uint16_t expected;
};

// Every entry point the app calls. The linked core fills it from its exported symbols; tests
// fill it with stand-ins.
struct CoreEntries {
  ByteBuffer (*bufferFromBytes)(ByteView bytes, CallStatus* status);
  void (*bufferFree)(ByteBuffer buffer, CallStatus* status);
  uint32_t (*contractVersion)();
  void (*initListenerVtable)(const FfiWsListenerVtable* vtable);
  // In the order the load check compares them.
  std::span<const ChecksumCheck> checksums;
  OperationEntries ops;
};

enum class InitializationResult { ok, entryMissing, contractVersionMismatch, checksumMismatch };

// Checks that the core offers its base entries (buffers, contract version, listener table), then
// compares the contract version and every checksum in order, stopping at the first mismatch;
// registers the listener table through `registrant` only when everything matched.
InitializationResult runLoadCheck(const CoreEntries& entries, class CoreLibrary* registrant);

class CoreLibrary {
 public:
  explicit CoreLibrary(const CoreEntries& entries) : entries_(entries) {}
  // A library that registered the listener table stops being the one its entries use.
  ~CoreLibrary();
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;

  // The core this program runs with, loaded on first use (concurrent first callers wait for
  // it); a core library that cannot be loaded ends the process with a line naming the reason.
  static CoreLibrary& linked();
  // Loads the core library `file` (a path, or a file name the dynamic loader looks up) and looks
  // up its entries; the load check runs on first use. A file that cannot be loaded ends the
  // process with a line naming the reason. The library and the object stay. Any thread.
  static CoreLibrary* open(const char* file);

  const CoreEntries& entries() const { return entries_; }
  const OperationEntries& ops() const { return entries_.ops; }

  // Runs the load check on first use (concurrent first callers wait for it) and returns its
  // outcome, which never changes afterwards.
  InitializationResult initializationResult();

  // Ends the process when the load check found a missing entry or a mismatch.
  void requireLoaded();

 private:
  CoreEntries entries_;
  // The checksum entries of a loaded library, which `entries_` points to.
  std::vector<ChecksumCheck> ownChecks_;
  std::once_flag once_;
  InitializationResult result_ = InitializationResult::ok;
};

// The checksum entries of the linked core in the order the load check compares them.
const std::vector<ChecksumCheck>& linkedChecksumOrder();

// The core that registered the listener table last; the table's entries use its buffers.
CoreLibrary* registeredLibrary();

}  // namespace varnel::app::bindings
