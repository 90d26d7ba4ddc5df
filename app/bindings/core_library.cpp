/*
 * Checks a core against this build before its first use and tracks which library owns the listener
 * table. Each makeCoreCall goes through requireLoaded; the first one runs the check and later ones
 * reuse the stored result. Any result but ok ends the process there.
 */
#include "bindings/core_library.h"

#include <atomic>

#include "bindings/fatal.h"

namespace varnel::app::bindings {
namespace {

// Shared by all libraries: set by a passing load check and cleared by the destructor.
std::atomic<CoreLibrary*> registered{nullptr};

}  // namespace

CoreLibrary* registeredLibrary() {
  return registered.load(std::memory_order_acquire);
}

InitializationResult runLoadCheck(const CoreEntries& entries, CoreLibrary* registrant) {
  // These pointers are tested first because the steps below call through them.
  if (entries.bufferFromBytes == nullptr || entries.bufferFree == nullptr ||
      entries.contractVersion == nullptr || entries.initListenerVtable == nullptr) {
    return InitializationResult::entryMissing;
  }
  if (entries.contractVersion() != kExpectedContractVersion) {
    return InitializationResult::contractVersionMismatch;
  }
  for (const ChecksumCheck& check : entries.checksums) {
    // A core without the entry at all does not match either.
    if (check.entry == nullptr || check.entry() != check.expected) {
      return InitializationResult::checksumMismatch;
    }
  }
  // Stored before the table is handed over, so a listener call that follows at once already finds
  // its library.
  registered.store(registrant, std::memory_order_release);
  entries.initListenerVtable(&listenerVtable());
  return InitializationResult::ok;
}

CoreLibrary::~CoreLibrary() {
  CoreLibrary* self = this;
  // Clears the pointer only if it still names this object: when B registered after A, destroying A
  // leaves B in place.
  registered.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

InitializationResult CoreLibrary::initializationResult() {
  // call_once also makes result_ visible to the callers that waited, so the read below needs no
  // lock.
  std::call_once(once_, [this] { result_ = runLoadCheck(entries_, this); });
  return result_;
}

void CoreLibrary::requireLoaded() {
  switch (initializationResult()) {
    case InitializationResult::ok:
      return;
    case InitializationResult::entryMissing:
      fatalError(
          "The core library lacks an entry of its interface (buffers, contract version or "
          "listener table). Reinstall the program.");
    case InitializationResult::contractVersionMismatch:
      fatalError(
          "The core library's interface contract version does not match this build of the app. "
          "Clean and rebuild the project.");
    case InitializationResult::checksumMismatch:
      fatalError(
          "A checksum of the core library's interface does not match this build of the app. "
          "Clean and rebuild the project.");
  }
}

}  // namespace varnel::app::bindings
