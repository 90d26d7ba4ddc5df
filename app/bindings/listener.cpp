/*
 * Carries socket events from the core's threads to C++ listeners. lower stores a listener in
 * HandleMap and gives the core a number; an event entry in kVtable brings that number back, and
 * runEvent looks up the listener before the arguments are lifted and the call is made. A failed
 * lookup or lift is written to the CallStatus, while an exception from the listener itself is only
 * printed. entryReleaseListener ends the cycle by removing the handle. WsBridge is a listener that
 * narrows the events to three closures.
 */
#include "bindings/listener.h"

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "bindings/binding_error.h"
#include "bindings/byte_stream.h"
#include "bindings/core_library.h"
#include "bindings/record_converters.h"

namespace varnel::app::bindings {

HandleMap& HandleMap::shared() {
  static HandleMap* map = new HandleMap();  // never destroyed: socket threads may outlive main
  return *map;
}

uint64_t HandleMap::insert(std::shared_ptr<FfiWsListener> listener) {
  std::lock_guard guard(lock_);
  // Post-increment hands out the current value: the first listener gets 1 and currentHandle_
  // becomes 2. Removal does not lower the counter, so a late event for a released handle misses
  // instead of reaching a newer listener.
  const uint64_t handle = currentHandle_++;
  map_.emplace(handle, std::move(listener));
  return handle;
}

std::shared_ptr<FfiWsListener> HandleMap::get(uint64_t handle) {
  std::lock_guard guard(lock_);
  const auto it = map_.find(handle);
  if (it == map_.end()) throw BindingError::unexpectedStaleHandle();
  // Returns a copy of the shared_ptr, so the listener outlives a concurrent remove for as long as
  // the caller holds it.
  return it->second;
}

std::shared_ptr<FfiWsListener> HandleMap::remove(uint64_t handle) {
  std::lock_guard guard(lock_);
  const auto it = map_.find(handle);
  if (it == map_.end()) throw BindingError::unexpectedStaleHandle();
  // Moved out before the erase, so erasing destroys only an empty pointer and the listener's
  // destructor does not run under lock_, where a destructor that used the table could deadlock.
  std::shared_ptr<FfiWsListener> listener = std::move(it->second);
  map_.erase(it);
  return listener;
}

size_t HandleMap::size() {
  std::lock_guard guard(lock_);
  return map_.size();
}

bool HandleMap::contains(uint64_t handle) {
  std::lock_guard guard(lock_);
  return map_.contains(handle);
}

uint64_t FfiConverterCallbackInterfaceFfiWsListener::lower(
    std::shared_ptr<FfiWsListener> listener) {
  return HandleMap::shared().insert(std::move(listener));
}

std::shared_ptr<FfiWsListener> FfiConverterCallbackInterfaceFfiWsListener::read(
    ByteReader& reader) {
  return HandleMap::shared().get(reader.readInt<uint64_t>());
}

void WsBridge::onConnected() {
  // Calling an empty std::function throws std::bad_function_call, so the closure is tested first
  // and an event without a closure is dropped.
  if (onConnectedChange) onConnectedChange(true);
}
void WsBridge::onDisconnected() {
  if (onConnectedChange) onConnectedChange(false);
}
void WsBridge::onSessionQueued(int64_t sessionId) {
  if (onSessionChange) onSessionChange(sessionId);
}
// The agent id is dropped: queue, assign, transfer and close all reach onSessionChange with the
// session id alone, so the receiver cannot tell which one happened.
void WsBridge::onSessionAssigned(int64_t sessionId, std::optional<int64_t>) {
  if (onSessionChange) onSessionChange(sessionId);
}
void WsBridge::onSessionTransferred(int64_t sessionId, std::optional<int64_t>,
                                    std::optional<int64_t>) {
  if (onSessionChange) onSessionChange(sessionId);
}
void WsBridge::onSessionClosed(int64_t sessionId) {
  if (onSessionChange) onSessionChange(sessionId);
}
void WsBridge::onMessage(int64_t sessionId, const FfiMessage& message) {
  if (onMessageReceived) onMessageReceived(sessionId, message);
}

namespace {

// Argument buffers of one event; those not lifted by the time the entry returns are given back.
template <size_t N>
class EventArguments {
 public:
  EventArguments(CoreLibrary* library, std::array<ByteBuffer, N> buffers)
      : library_(library), buffers_(buffers) {
    // Every buffer starts as owned, so when the handle lookup fails and nothing is lifted, the
    // destructor still returns the non-null ones.
    owned_.fill(true);
  }
  EventArguments(const EventArguments&) = delete;
  EventArguments& operator=(const EventArguments&) = delete;
  ~EventArguments() {
    if (library_ == nullptr) return;
    for (size_t i = 0; i < N; ++i) {
      if (owned_[i] && buffers_[i].data != nullptr) bufferFree(*library_, buffers_[i]);
    }
  }

  // Lifts the i-th buffer. It is no longer this object's to release, whether the lift succeeds
  // (it released it) or fails (a malformed buffer stays unreleased).
  template <typename T>
  T lift(size_t i) {
    owned_[i] = false;
    return FfiConverter<T>::lift(*library_, buffers_[i]);
  }

 private:
  CoreLibrary* library_;
  std::array<ByteBuffer, N> buffers_;
  std::array<bool, N> owned_;
};

// Sets the error code and attaches the text as UTF-8 in a buffer made through the core. It runs in
// runEvent's catch blocks, where noexcept turns an exception from here into std::terminate.
void reportFailure(CoreLibrary& library, CallStatus* status, const QString& text) {
  status->code = kCallUnexpectedError;
  const QByteArray utf8 = text.toUtf8();
  status->error_buf = bufferFromBytes(library, utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Runs one event entry: looks the listener up, lets `deliver` lift the arguments and call it,
// and turns any failure into code 2. Nothing escapes to the core's thread.
template <typename Deliver>
void runEvent(uint64_t handle, CallStatus* status, Deliver&& deliver) noexcept {
  CoreLibrary* library = registeredLibrary();
  if (library == nullptr) {
    status->code = kCallUnexpectedError;  // no core registered this table; none can call it
    return;
  }
  try {
    std::shared_ptr<FfiWsListener> listener = HandleMap::shared().get(handle);
    deliver(*listener);
  } catch (const BindingError& error) {
    reportFailure(*library, status, error.caseName());
  } catch (const std::exception& error) {
    reportFailure(*library, status, QString::fromUtf8(error.what()));
  } catch (...) {
    reportFailure(*library, status, QStringLiteral("unknown failure in a listener entry"));
  }
}

// A listener's own operations report no failure; whatever one throws stays on this side.
template <typename Call>
void callListener(const char* operation, Call&& call) noexcept {
  // Catching here keeps a listener's exception away from runEvent's handlers, so status stays as
  // it was and the core is told of no failure.
  try {
    call();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FfiWsListener.%s failed: %s\n", operation, error.what());
  } catch (...) {
    std::fprintf(stderr, "FfiWsListener.%s failed\n", operation);
  }
}

void entryOnConnected(uint64_t handle, void*, CallStatus* status) {
  runEvent(handle, status, [](FfiWsListener& listener) {
    callListener("onConnected", [&] { listener.onConnected(); });
  });
}

void entryOnDisconnected(uint64_t handle, void*, CallStatus* status) {
  runEvent(handle, status, [](FfiWsListener& listener) {
    callListener("onDisconnected", [&] { listener.onDisconnected(); });
  });
}

void entryOnSessionQueued(uint64_t handle, int64_t sessionId, void*, CallStatus* status) {
  runEvent(handle, status, [&](FfiWsListener& listener) {
    callListener("onSessionQueued", [&] { listener.onSessionQueued(sessionId); });
  });
}

void entryOnSessionAssigned(uint64_t handle, int64_t sessionId, ByteBuffer agentId, void*,
                            CallStatus* status) {
  EventArguments<1> args(registeredLibrary(), {agentId});
  runEvent(handle, status, [&](FfiWsListener& listener) {
    const auto agent = args.lift<std::optional<int64_t>>(0);
    callListener("onSessionAssigned", [&] { listener.onSessionAssigned(sessionId, agent); });
  });
}

void entryOnSessionTransferred(uint64_t handle, int64_t sessionId, ByteBuffer fromAgentId,
                               ByteBuffer toAgentId, void*, CallStatus* status) {
  // If lifting fromAgentId throws, owned_ is {false, true}: the destructor skips buffer 0 and
  // frees buffer 1, whose lift was not reached.
  EventArguments<2> args(registeredLibrary(), {fromAgentId, toAgentId});
  runEvent(handle, status, [&](FfiWsListener& listener) {
    const auto from = args.lift<std::optional<int64_t>>(0);
    const auto to = args.lift<std::optional<int64_t>>(1);
    callListener("onSessionTransferred",
                 [&] { listener.onSessionTransferred(sessionId, from, to); });
  });
}

void entryOnSessionClosed(uint64_t handle, int64_t sessionId, void*, CallStatus* status) {
  runEvent(handle, status, [&](FfiWsListener& listener) {
    callListener("onSessionClosed", [&] { listener.onSessionClosed(sessionId); });
  });
}

void entryOnMessage(uint64_t handle, int64_t sessionId, ByteBuffer message, void*,
                    CallStatus* status) {
  EventArguments<1> args(registeredLibrary(), {message});
  runEvent(handle, status, [&](FfiWsListener& listener) {
    // The lifted message lives only in this lambda and is passed by reference, so a listener that
    // hands it to another thread must copy it.
    const auto lifted = args.lift<FfiMessage>(0);
    callListener("onMessage", [&] { listener.onMessage(sessionId, lifted); });
  });
}

// There is no CallStatus here, so a missing handle can only be printed. The listener itself lives
// on if an event in progress or the application still holds a reference.
void entryReleaseListener(uint64_t handle) {
  std::shared_ptr<FfiWsListener> listener;
  try {
    listener = HandleMap::shared().remove(handle);
  } catch (const BindingError&) {
    std::fprintf(stderr, "FfiWsListener: handle %llu was missing on release\n",
                 static_cast<unsigned long long>(handle));
    return;
  }
  // Dropping the last reference destroys the listener here, outside the table's lock.
  try {
    listener.reset();
  } catch (...) {
    std::fprintf(stderr, "FfiWsListener: destroying a released listener failed\n");
  }
}

// Filled by position, so the order must match the members of FfiWsListenerVtable. onConnected and
// onDisconnected share a signature, as do onSessionQueued and onSessionClosed, so a swapped pair
// would compile and misroute events.
const FfiWsListenerVtable kVtable = {
    entryOnConnected,          entryOnDisconnected,  entryOnSessionQueued, entryOnSessionAssigned,
    entryOnSessionTransferred, entryOnSessionClosed, entryOnMessage,       entryReleaseListener,
};

}  // namespace

const FfiWsListenerVtable& listenerVtable() {
  return kVtable;
}

}  // namespace varnel::app::bindings
