// A listener table as the user interface registers it, for the core's tests: a handle map of
// recording listeners guarded by one lock, handles from 1 upward.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "varnel/core.h"

namespace varnel::testing {

// Keeps each operation it receives as a line of text, e.g. "queued 7", "assigned 8 00" (the
// agent id buffer's bytes in hex) or "message 104 5001 customer". An operation can be made to
// fail with code 2.
class RecordingListener {
 public:
  // Makes the operation named `operation` ("queued", "connected", ...) report code 2 with text.
  void fail_on(std::string operation, std::string message);
  // Runs on the socket thread after each recorded operation, with no lock held.
  void set_after_each(std::function<void()> hook);

  std::vector<std::string> events() const;
  int releases() const;
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& predicate,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool wait_for_event(const std::string& event,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool wait_for_release(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  // Called by the table's entries.
  void record(const std::string& operation, const std::string& event, CallStatus* status);
  void released();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
  int releases_ = 0;
  std::optional<std::string> fail_operation_;
  std::string fail_message_;
  std::function<void()> after_each_;
};

// The process's listener table; registering happens on first use.
class TestListenerTable {
 public:
  static TestListenerTable& instance();

  // A new listener under a fresh handle.
  std::uint64_t add(std::shared_ptr<RecordingListener> listener);
  std::shared_ptr<RecordingListener> find(std::uint64_t handle) const;
  // Removes the handle; false when it was not in the map.
  bool remove(std::uint64_t handle);
  bool contains(std::uint64_t handle) const;

 private:
  TestListenerTable();

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<RecordingListener>> listeners_;
  std::uint64_t next_handle_ = 1;
};

// Bytes as lower-case hex pairs separated by spaces ("01 00 00 00 00 00 00 00 03").
std::string hex(const std::vector<std::uint8_t>& bytes);

}  // namespace varnel::testing
