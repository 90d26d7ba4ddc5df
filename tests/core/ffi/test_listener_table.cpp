/*
 * Supplies the callbacks the core calls for a listener and records each call as a line of text
 * that tests can wait for and compare. A callback arrives with a handle; dispatch turns its
 * arguments into text, finds the listener in the table and has it record the event, which wakes
 * waiting tests. The table registers the callbacks when it is first used, so a test must go
 * through it before starting a socket. Socket threads and test threads meet here, so the table and
 * each listener have their own mutex.
 */
#include "test_listener_table.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "ffi/reader.h"
#include "ffi_test_util.h"

namespace varnel::testing {
namespace {

using ffi::Reader;

// Reads and frees a buffer that must hold exactly one optional int64.
std::string take_optional_id(ByteBuffer buffer) {
  // The bytes are copied out and the buffer freed first, so a parse error below cannot leak it.
  Bytes bytes = take_bytes(buffer);
  Reader reader({bytes.data(), bytes.size()});
  // The value is read only to check the layout. The result shows the raw bytes, tag included, so
  // tests also see the encoding.
  if (reader.read_tag()) reader.read_i64();
  reader.finish();
  return hex(bytes);
}

std::optional<std::string> read_optional_string(Reader& reader) {
  if (!reader.read_tag()) return std::nullopt;
  return reader.read_string();
}

std::optional<std::int64_t> read_optional_i64(Reader& reader) {
  if (!reader.read_tag()) return std::nullopt;
  return reader.read_i64();
}

// Reads a whole message record; keeps its id, sender type and body.
std::string take_message(ByteBuffer buffer) {
  Bytes bytes = take_bytes(buffer);
  Reader reader({bytes.data(), bytes.size()});
  // Fields have no names on the wire, so the unused ones must be read too, in exactly this order,
  // to reach the later ones.
  const std::int64_t id = reader.read_i64();
  reader.read_i64();  // session id
  const std::string sender_type = reader.read_string();
  read_optional_i64(reader);     // sender id
  read_optional_string(reader);  // sender name
  reader.read_string();          // message type
  const auto body = read_optional_string(reader);
  read_optional_string(reader);  // created at
  read_optional_string(reader);  // attachment url
  read_optional_string(reader);  // attachment name
  read_optional_i64(reader);     // attachment size
  read_optional_string(reader);  // attachment mime
  reader.finish();
  // A missing body is shown as "-", which keeps it apart from an empty one.
  return std::to_string(id) + " " + sender_type + " " + body.value_or("-");
}

void set_failure(CallStatus* status, const std::string& text) {
  status->code = VARNEL_CALL_UNEXPECTED_ERROR;
  status->error_buf = to_buffer(text);
}

// Runs `event` for the listener behind the handle; a stale handle or unreadable arguments set
// code 2 as the user interface's entries do.
template <class Describe>
void dispatch(std::uint64_t handle, const char* operation, CallStatus* status,
              Describe&& describe) {
  std::string event;
  try {
    // Runs before the handle is looked up, so the argument buffers are consumed even when the
    // handle is stale. Exceptions stop here, because they must not travel through the C interface.
    event = std::forward<Describe>(describe)();
  } catch (const std::exception& e) {
    set_failure(status, e.what());
    return;
  }
  // Holds a shared reference, so the listener survives the call even if its handle is released
  // meanwhile.
  auto listener = TestListenerTable::instance().find(handle);
  if (!listener) {
    set_failure(status, "stale listener handle " + std::to_string(handle));
    return;
  }
  listener->record(operation, event, status);
}

void on_connected(std::uint64_t handle, void*, CallStatus* status) {
  dispatch(handle, "connected", status, [] { return std::string("connected"); });
}

void on_disconnected(std::uint64_t handle, void*, CallStatus* status) {
  dispatch(handle, "disconnected", status, [] { return std::string("disconnected"); });
}

void on_session_queued(std::uint64_t handle, std::int64_t session_id, void*, CallStatus* status) {
  dispatch(handle, "queued", status, [&] { return "queued " + std::to_string(session_id); });
}

void on_session_assigned(std::uint64_t handle, std::int64_t session_id, ByteBuffer agent_id, void*,
                         CallStatus* status) {
  dispatch(handle, "assigned", status, [&] {
    return "assigned " + std::to_string(session_id) + " " + take_optional_id(agent_id);
  });
}

void on_session_transferred(std::uint64_t handle, std::int64_t session_id, ByteBuffer from,
                            ByteBuffer to, void*, CallStatus* status) {
  dispatch(handle, "transferred", status, [&] {
    // Decoded in its own statement because the operands of + may be evaluated in either order.
    std::string from_text = take_optional_id(from);
    return "transferred " + std::to_string(session_id) + " " + from_text + " / " +
           take_optional_id(to);
  });
}

void on_session_closed(std::uint64_t handle, std::int64_t session_id, void*, CallStatus* status) {
  dispatch(handle, "closed", status, [&] { return "closed " + std::to_string(session_id); });
}

void on_message(std::uint64_t handle, std::int64_t session_id, ByteBuffer message, void*,
                CallStatus* status) {
  dispatch(handle, "message", status,
           [&] { return "message " + std::to_string(session_id) + " " + take_message(message); });
}

void release(std::uint64_t handle) {
  auto listener = TestListenerTable::instance().find(handle);
  // The reference found above keeps the listener alive once the table has dropped its own.
  // Checking the result of remove means that two releases of one handle count once.
  if (!listener || !TestListenerTable::instance().remove(handle)) {
    // This entry has no status to report through, so a bad handle can only be printed.
    std::fprintf(stderr, "release of unknown listener handle %llu\n",
                 static_cast<unsigned long long>(handle));
    return;
  }
  // Comes after the removal, so a test woken by the release already finds the handle gone from the
  // table.
  listener->released();
}

// Filled by position, so the order must match the struct. The core is given its address, which
// stays valid because the table has static storage.
constexpr FfiWsListenerVtable kTable = {
    on_connected,           on_disconnected,   on_session_queued, on_session_assigned,
    on_session_transferred, on_session_closed, on_message,        release};

}  // namespace

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    // High half first: the bytes 1 and 42 give "01 2a".
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

void RecordingListener::fail_on(std::string operation, std::string message) {
  // Holds one operation at a time; a later call replaces the earlier one.
  std::lock_guard lock(mutex_);
  fail_operation_ = std::move(operation);
  fail_message_ = std::move(message);
}

void RecordingListener::set_after_each(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  after_each_ = std::move(hook);
}

std::vector<std::string> RecordingListener::events() const {
  // Returns a copy, so the caller can compare it while further events arrive.
  std::lock_guard lock(mutex_);
  return events_;
}

int RecordingListener::releases() const {
  std::lock_guard lock(mutex_);
  return releases_;
}

bool RecordingListener::wait_for(
    const std::function<bool(const std::vector<std::string>&)>& predicate,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with the mutex held, so it must use the list it is given and not call back
  // into this listener.
  return changed_.wait_for(lock, timeout, [&] { return predicate(events_); });
}

bool RecordingListener::wait_for_event(const std::string& event,
                                       std::chrono::milliseconds timeout) const {
  // Matches the whole text against everything recorded so far, so an event that came before the
  // call is found at once.
  return wait_for(
      [&](const auto& events) {
        for (const auto& seen : events)
          if (seen == event) return true;
        return false;
      },
      timeout);
}

bool RecordingListener::wait_for_release(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return releases_ > 0; });
}

void RecordingListener::record(const std::string& operation, const std::string& event,
                               CallStatus* status) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // Recorded even when this operation is set to fail, so tests can see which call caused the
    // failure.
    events_.push_back(event);
    if (fail_operation_ == operation) set_failure(status, fail_message_);
    hook = after_each_;
    changed_.notify_all();
  }
  // Called on the delivering thread, from a copy and without the lock: a hook may stop the socket
  // or read this listener, which would deadlock on the mutex.
  if (hook) hook();
}

void RecordingListener::released() {
  std::lock_guard lock(mutex_);
  ++releases_;
  changed_.notify_all();
}

TestListenerTable& TestListenerTable::instance() {
  // Built on first use, and the language guarantees that this happens once even if several threads
  // arrive together.
  static TestListenerTable table;
  return table;
}

TestListenerTable::TestListenerTable() {
  varnel_core_init_listener_vtable(&kTable);
}

std::uint64_t TestListenerTable::add(std::shared_ptr<RecordingListener> listener) {
  std::lock_guard lock(mutex_);
  // Handles count upwards and are not reused, so a stale one cannot reach a listener added later.
  const std::uint64_t handle = next_handle_++;
  listeners_.emplace(handle, std::move(listener));
  return handle;
}

std::shared_ptr<RecordingListener> TestListenerTable::find(std::uint64_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(handle);
  return it == listeners_.end() ? nullptr : it->second;
}

bool TestListenerTable::remove(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  // True for the one caller that really took the entry out, false for an unknown or already
  // removed handle.
  return listeners_.erase(handle) == 1;
}

bool TestListenerTable::contains(std::uint64_t handle) const {
  std::lock_guard lock(mutex_);
  return listeners_.count(handle) == 1;
}

}  // namespace varnel::testing
