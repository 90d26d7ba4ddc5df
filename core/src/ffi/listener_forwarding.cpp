/*
 * Carries socket events to the user interface through its registered table of function pointers.
 * ForeignListener picks one listener operation per event, and FfiWsListenerHandler looks up the
 * matching entry, lowers optional values and messages into buffers, and calls it with the handle
 * and a new status. A non-zero status, a missing table or a missing entry becomes a Fault, which
 * leaves on_event towards the socket thread. The destructor is the exception: it logs such a fault
 * instead of throwing. The table has to be registered before the first event arrives.
 */
#include "ffi/listener_forwarding.h"

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ffi/byte_array.h"
#include "ffi/codec.h"
#include "ffi/fault.h"
#include "ffi/listener_table.h"
#include "ffi/log.h"
#include "net/text_codec.h"
#include "varnel/core.h"

namespace varnel::ffi {
namespace {

// Loads the pointer anew for each operation, so a table registered later is used from the next
// call on.
const FfiWsListenerVtable& table() {
  const FfiWsListenerVtable* vtable = listener_vtable();
  if (vtable == nullptr) throw Fault("the foreign listener table is not set");
  return *vtable;
}

template <class Entry>
Entry entry_or_fault(Entry entry) {
  if (entry == nullptr) throw Fault("the foreign listener table lacks an entry");
  return entry;
}

// Reads the status the user interface's entry left: code 0 is success, anything else a Fault.
void check(CallStatus& status) {
  if (status.code == VARNEL_CALL_SUCCESS) return;
  // Takes ownership of the error buffer before either throw below, so it is freed on both paths.
  ByteArray payload = ByteArray::adopt(status.error_buf);
  // Clears the status's copy so that the same buffer does not have two owners.
  status.error_buf = empty_buffer();
  // For this code the payload is dropped unread and a fixed message is used; for other failure
  // codes the payload is taken as the message text.
  if (status.code == VARNEL_CALL_ERROR) {
    throw Fault("the listener method returned an unexpected error");
  }
  const auto bytes = payload.bytes();
  // Decoded lossily, so a payload that is not valid UTF-8 still gives a readable fault.
  throw Fault("the listener method failed: " +
              net::utf8_lossy({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
}

CallStatus fresh_status() noexcept {
  return CallStatus{VARNEL_CALL_SUCCESS, empty_buffer()};
}

// Calls one operation entry: `call` receives the result pointer and the status.
template <class Call>
void forward(Call&& call) {
  CallStatus status = fresh_status();
  // The result pointer is null because the listener operations return nothing; the status is the
  // only thing that comes back.
  std::forward<Call>(call)(nullptr, &status);
  check(status);
}

}  // namespace

FfiWsListenerHandler::~FfiWsListenerHandler() {
  // An exception leaving a destructor would end the program, so a missing table or entry is caught
  // here. The release entry takes just the handle and has no status to check.
  try {
    entry_or_fault(table().release)(handle_);
  } catch (const std::exception& e) {
    // Runs while a socket thread ends; the fault has no caller to go to.
    log::error(e.what());
  }
}

void FfiWsListenerHandler::on_connected() {
  auto entry = entry_or_fault(table().on_connected);
  forward([&](void* result, CallStatus* status) { entry(handle_, result, status); });
}

void FfiWsListenerHandler::on_disconnected() {
  auto entry = entry_or_fault(table().on_disconnected);
  forward([&](void* result, CallStatus* status) { entry(handle_, result, status); });
}

void FfiWsListenerHandler::on_session_queued(std::int64_t session_id) {
  auto entry = entry_or_fault(table().on_session_queued);
  forward([&](void* result, CallStatus* status) { entry(handle_, session_id, result, status); });
}

void FfiWsListenerHandler::on_session_assigned(std::int64_t session_id,
                                               std::optional<std::int64_t> agent_id) {
  // Looked up before the buffer is made: if the entry is missing, the throw leaves no buffer
  // behind without an owner.
  auto entry = entry_or_fault(table().on_session_assigned);
  // A bare buffer is enough here, since nothing can throw between this line and the call that
  // hands it over.
  ByteBuffer agent = lower_to_buffer(agent_id);
  forward(
      [&](void* result, CallStatus* status) { entry(handle_, session_id, agent, result, status); });
}

void FfiWsListenerHandler::on_session_transferred(std::int64_t session_id,
                                                  std::optional<std::int64_t> from_agent_id,
                                                  std::optional<std::int64_t> to_agent_id) {
  auto entry = entry_or_fault(table().on_session_transferred);
  // Both buffers pass to the user interface only once both exist.
  ByteArray from = ByteArray::adopt(lower_to_buffer(from_agent_id));
  // If lowering this second value throws, the destructor of from frees the first buffer.
  ByteArray to = ByteArray::adopt(lower_to_buffer(to_agent_id));
  forward([&](void* result, CallStatus* status) {
    // Each release gives up ownership as the entry is called, so the two arrays free nothing
    // afterwards.
    entry(handle_, session_id, from.release(), to.release(), result, status);
  });
}

void FfiWsListenerHandler::on_session_closed(std::int64_t session_id) {
  auto entry = entry_or_fault(table().on_session_closed);
  forward([&](void* result, CallStatus* status) { entry(handle_, session_id, result, status); });
}

void FfiWsListenerHandler::on_message(std::int64_t session_id, FfiMessage message) {
  auto entry = entry_or_fault(table().on_message);
  // The message is flattened into one buffer that passes to the entry, after the entry has been
  // found.
  ByteBuffer serialised = lower_to_buffer(message);
  forward([&](void* result, CallStatus* status) {
    entry(handle_, session_id, serialised, result, status);
  });
}

// The event is taken by value and moved into the visit, so the visitor may move parts out of it.
void ForeignListener::on_event(net::ws::WsEvent event) {
  std::visit(
      [this](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, net::ws::WsEvent::Connected>) {
          listener_->on_connected();
        } else if constexpr (std::is_same_v<E, net::ws::WsEvent::Disconnected>) {
          listener_->on_disconnected();
        } else if constexpr (std::is_same_v<E, net::ws::WsEvent::Queued>) {
          listener_->on_session_queued(e.session_id);
        } else if constexpr (std::is_same_v<E, net::ws::WsEvent::Assigned>) {
          listener_->on_session_assigned(e.session_id, e.agent_id);
        } else if constexpr (std::is_same_v<E, net::ws::WsEvent::Transferred>) {
          listener_->on_session_transferred(e.session_id, e.from_agent_id, e.to_agent_id);
        } else if constexpr (std::is_same_v<E, net::ws::WsEvent::Closed>) {
          listener_->on_session_closed(e.session_id);
        } else {
          // The final branch takes whatever alternative is not named above. A new event kind with
          // the same two members would compile and be delivered as a message, so give it its own
          // branch.
          listener_->on_message(e.session_id, FfiMessage::from(std::move(e.message)));
        }
      },
      std::move(event.value));
}

}  // namespace varnel::ffi
