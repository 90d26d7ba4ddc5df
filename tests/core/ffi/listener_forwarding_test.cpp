// Forwarding of listener operations through the registered table, with tables that misbehave.
#include "ffi/listener_forwarding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ffi/fault.h"
#include "ffi/listener_table.h"
#include "ffi_test_util.h"

namespace {

using varnel::ffi::Fault;
using varnel::ffi::FfiWsListenerHandler;

// The table holds plain function pointers, which cannot capture anything, so the release count has
// to be a global and is reset by the test that reads it.
int g_releases = 0;

void report_code(std::int8_t code, const char* text, CallStatus* status) {
  status->code = code;
  status->error_buf = varnel::testing::to_buffer(std::string(text));
}

void failing_connected(std::uint64_t, void*, CallStatus* status) {
  report_code(1, "declared", status);
}
void failing_disconnected(std::uint64_t, void*, CallStatus* status) {
  report_code(2, "Listener weg", status);
}
void failing_queued(std::uint64_t, std::int64_t, void*, CallStatus* status) {
  report_code(3, "", status);
}
void count_release(std::uint64_t) {
  ++g_releases;
}

// Restores the table that was registered before the test.
class TableSwap {
 public:
  // saved_ is read in the initialiser list, before the body installs the new table; the other way
  // round, the destructor would put the test's table back.
  explicit TableSwap(const FfiWsListenerVtable* table) : saved_(varnel::ffi::listener_vtable()) {
    varnel::ffi::set_listener_vtable(table);
  }
  ~TableSwap() { varnel::ffi::set_listener_vtable(saved_); }

 private:
  const FfiWsListenerVtable* saved_;
};

std::string fault_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Fault& fault) {
    return fault.what();
  }
  return "no fault";
}

// The three codes are treated differently: code 1 gives a fixed message and drops the text
// "declared", while codes 2 and 3 append the listener's text, even when it is empty, as the
// trailing colon and space show.
TEST(ListenerForwardingTest, NonZeroStatusesBecomeFaultsWithTheListenerText) {
  FfiWsListenerVtable table{};
  table.on_connected = failing_connected;
  table.on_disconnected = failing_disconnected;
  table.on_session_queued = failing_queued;
  table.release = count_release;
  TableSwap swap(&table);
  g_releases = 0;
  {
    // The inner block destroys the handler while the table is still installed, so its release is
    // counted before the check below.
    FfiWsListenerHandler handler(5);
    EXPECT_EQ(fault_of([&] { handler.on_connected(); }),
              "the listener method returned an unexpected error");
    EXPECT_EQ(fault_of([&] { handler.on_disconnected(); }),
              "the listener method failed: Listener weg");
    EXPECT_EQ(fault_of([&] { handler.on_session_queued(1); }), "the listener method failed: ");
  }
  EXPECT_EQ(g_releases, 1);
}

TEST(ListenerForwardingTest, AnEmptyTableIsAFault) {
  // The swap is declared before the handler and therefore destroyed after it, so the handler's
  // destructor also runs with no table set.
  TableSwap swap(nullptr);
  FfiWsListenerHandler handler(5);
  EXPECT_EQ(fault_of([&] { handler.on_session_closed(3); }),
            "the foreign listener table is not set");
  // Dropping the handler now has nobody to release to; it must not throw.
}

}  // namespace
