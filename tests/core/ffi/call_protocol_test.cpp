/*
 * Drives the call boundary with a small probe object and two hand-written entries, so that
 * argument lifting, error reporting and reference ownership can be checked without the real
 * interface. An entry takes over its buffers, lifts them inside a call wrapper and reports through
 * a CallStatus, which the wrapper changes on failure and leaves alone on success. The fixture
 * holds one reference to a probe and hands a clone to the method, so a count of 1 after a call
 * means the call dropped its own. The remaining tests cover how buffers are made and released, and
 * what is logged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ffi/call.h"
#include "ffi/object_cell.h"
#include "ffi/object_entries.h"
#include "ffi_test_util.h"

// A probe object and entries built the way every interface entry is built.
struct VarnelProbe;

namespace varnel::ffi {
namespace {
// Declared ahead of its definition because the entry macro below names varnel::ffi::Probe.
// Reopening the unnamed namespace further down in the same source refers to this same type.
struct Probe;
}
}  // namespace varnel::ffi

// Supplies varnel_core_fn_clone_probe and varnel_core_fn_free_probe, which CloneAndFree calls
// directly.
VARNEL_DEFINE_OBJECT_ENTRIES(probe, Probe, varnel::ffi::Probe)

namespace varnel::ffi {
namespace {

using testing::Bytes;
using testing::fresh_status;
using testing::take_bytes;
using testing::take_text;
using testing::to_buffer;

struct ProbeError {
  std::string detail;
};

}  // namespace

// A specialisation has to sit in a namespace that encloses the primary template, so the unnamed
// namespace is closed before it and reopened afterwards.
template <>
struct Codec<ProbeError> {
  // Writes the case number first and the length-prefixed text second. "Sitzung abgelaufen."
  // therefore becomes 0,0,0,3, then 0,0,0,19, then its 19 bytes, which is the exact layout the
  // declared-error test compares.
  static void write(Writer& w, const ProbeError& e) {
    w.write_case(3);
    w.write_string(e.detail);
  }
};

namespace {

// Remembers what the last completed lift delivered. Since runs grows only after both arguments are
// lifted, a value of 0 proves that a failed lift kept the operation from starting.
struct Probe {
  int runs = 0;
  std::optional<std::string> last_name;
  bool last_flag = false;
};

// Has a fixed 64-bit underlying type because the mode crosses the boundary as an int64. Succeed
// must stay first: one test passes it as a literal 0.
enum class Mode : std::int64_t { Succeed, DeclaredError, Throw, ThrowNonStd };

// Method shape: object, int64, bool (int8), optional string buffer -> buffer, declares ProbeError.
ByteBuffer probe_method(VarnelProbe* object, std::int64_t mode, std::int8_t flag, ByteBuffer name,
                        CallStatus* status) {
  // Takes ownership before the wrapper starts, so the buffer is released even when the flag fails
  // to lift and the name is never looked at.
  ArgBuffer name_arg(name);
  // Failures leave the lambda in two ways. A returned ProbeError becomes VARNEL_CALL_ERROR with
  // the serialised error, and a thrown exception becomes VARNEL_CALL_UNEXPECTED_ERROR with its
  // text. In both cases the caller gets an empty buffer as the result.
  return call_declared<ByteBuffer, ProbeError>(
      "probe_method", status, [&]() -> std::variant<ByteBuffer, ProbeError> {
        // Must come before the lifts: it adopts the reference the caller handed over, so unwinding
        // from a failed lift still drops it. Placed later, a bad argument would leave the count at
        // 2.
        HandedRef<Probe, VarnelProbe> self(object);
        // The name given here ends up in the error text, so the tests depend on it word for word.
        const bool lifted_flag = lift_bool(flag, "helpful");
        auto lifted_name = lift_value<std::optional<std::string>>(name_arg, "file_name");
        // Counts before the mode is examined, so runs that end in a throw or a declared error are
        // included.
        ++self->runs;
        self->last_flag = lifted_flag;
        self->last_name = lifted_name;
        // A mode outside the enumerators matches no case and continues to the success return, just
        // as Succeed does.
        switch (static_cast<Mode>(mode)) {
          case Mode::DeclaredError:
            return ProbeError{"Sitzung abgelaufen."};
          case Mode::Throw:
            throw std::runtime_error("injected fault");
          case Mode::ThrowNonStd:
            // An int does not derive from std::exception, so this reaches the wrapper's handling
            // for faults that carry no message.
            throw 42;
          case Mode::Succeed:
            break;
        }
        // Lowers a list of one int64: a four-byte count of 1, then the run number in eight
        // big-endian bytes, twelve bytes in total.
        return lower_to_buffer(std::vector<std::int64_t>{self->runs});
      });
}

// Function shape with two buffers: top-level string and byte run -> string.
ByteBuffer probe_function(ByteBuffer text, ByteBuffer data, CallStatus* status) {
  // Both buffers are owned before either is lifted; otherwise a failure in the text would leak the
  // data.
  ArgBuffer text_arg(text);
  ArgBuffer data_arg(data);
  return call_entry<ByteBuffer>("probe_function", status, [&] {
    // The text is lifted first, so its error is the one reported when it is unreadable, whatever
    // the data holds.
    std::string lifted_text = lift_string(text_arg, "text");
    LiftedBytes lifted_data = lift_bytes(data_arg, "file_data");
    return lower_string(lifted_text + ":" + std::to_string(lifted_data.size));
  });
}

class CallProtocol : public ::testing::Test {
 protected:
  // A new object starts with one reference. The fixture keeps it until TearDown, which is why the
  // tests expect a count of 1 between calls.
  void SetUp() override { object_ = new_object<VarnelProbe, Probe>(); }
  void TearDown() override { release_object<Probe>(object_); }

  // What a caller does for each call: clone, then hand the new reference to the method.
  ByteBuffer call(Mode mode, std::int8_t flag, const Bytes& name, CallStatus* status) {
    // The method consumes the reference it receives. Passing object_ without cloning would give
    // away the fixture's own reference and leave the later checks reading a destroyed probe.
    return probe_method(clone_object<Probe>(object_), static_cast<std::int64_t>(mode), flag,
                        to_buffer(name), status);
  }

  std::int64_t count() { return reference_count<Probe>(object_); }
  // Reads the cell without taking a reference, which is valid because the fixture's reference
  // keeps the object alive.
  Probe& probe() { return cell_of<Probe>(object_)->value; }

  VarnelProbe* object_ = nullptr;
};

TEST_F(CallProtocol, SuccessLowersTheResultAndLeavesTheStatusAsTheCallerSetIt) {
  CallStatus status{5, ByteBuffer{0, 0, nullptr}};  // deliberately not 0: must stay untouched
  // The name bytes are an option tag of 1 for present, a big-endian length of 1 and the character
  // itself. A single 0 byte stands for an absent name.
  ByteBuffer result = call(Mode::Succeed, 1, {1, 0, 0, 0, 1, 'x'}, &status);
  EXPECT_EQ(status.code, 5);
  EXPECT_EQ(status.error_buf.data, nullptr);
  EXPECT_EQ(take_bytes(result), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(probe().last_name, "x");
  EXPECT_TRUE(probe().last_flag);
  EXPECT_EQ(count(), 1);
}

TEST_F(CallProtocol, DeclaredErrorReturnsZeroValueAndSerialisedError) {
  CallStatus status = fresh_status();
  ByteBuffer result = call(Mode::DeclaredError, 0, {0}, &status);
  EXPECT_EQ(result.capacity, 0u);
  EXPECT_EQ(result.len, 0u);
  EXPECT_EQ(result.data, nullptr);
  ASSERT_EQ(status.code, VARNEL_CALL_ERROR);
  // Case 3, followed by 19, the byte length of the text appended below.
  Bytes expected{0, 0, 0, 3, 0, 0, 0, 19};
  for (char c : std::string("Sitzung abgelaufen."))
    expected.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(take_bytes(status.error_buf), expected);
  EXPECT_EQ(count(), 1);
}

TEST_F(CallProtocol, LiftFailuresNameTheArgumentAndSkipTheOperation) {
  struct Case {
    const char* what;
    std::int8_t flag;
    Bytes name;
    std::string message;
  };
  // The flag cases carry a valid absent name, so the flag alone can fail. In the name cases the
  // bytes after the tag are a length: {1, 0, 0, 0, 2, 'A'} promises two bytes with one left, hence
  // "1 < 2", and 0x80, 0, 0, 0 read as a signed number is -2147483648.
  const Case cases[] = {
      {"bool of 2", 2, {0}, "Failed to convert arg 'helpful': unexpected byte for Boolean"},
      {"bool of -1", -1, {0}, "Failed to convert arg 'helpful': unexpected byte for Boolean"},
      {"string shorter than its length",
       0,
       {1, 0, 0, 0, 2, 'A'},
       "Failed to convert arg 'file_name': not enough bytes remaining in buffer (1 < 2)"},
      {"junk after the value",
       0,
       {1, 0, 0, 0, 1, 'A', 'B'},
       "Failed to convert arg 'file_name': junk data left in buffer after lifting (count: 1)"},
      {"bad option tag",
       0,
       {7},
       "Failed to convert arg 'file_name': unexpected tag byte for Option"},
      {"negative length",
       0,
       {1, 0x80, 0, 0, 0},
       "Failed to convert arg 'file_name': negative length -2147483648 cannot be converted to a "
       "size"},
      {"invalid UTF-8",
       0,
       {1, 0, 0, 0, 1, 0xFF},
       "Failed to convert arg 'file_name': invalid UTF-8 sequence starting at byte 0"},
      {"empty buffer",
       0,
       {},
       "Failed to convert arg 'file_name': not enough bytes remaining in "
       "buffer (0 < 1)"},
  };
  for (const auto& c : cases) {
    CallStatus status = fresh_status();
    // Uses Mode::Succeed so that a failure can come from nothing but the lifting.
    ByteBuffer result = call(Mode::Succeed, c.flag, c.name, &status);
    EXPECT_EQ(result.data, nullptr) << c.what;
    ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR) << c.what;
    EXPECT_EQ(take_text(status.error_buf), c.message) << c.what;
    EXPECT_EQ(probe().runs, 0) << c.what;
    EXPECT_EQ(count(), 1) << c.what;  // the handed-over reference was still dropped
  }
}

TEST_F(CallProtocol, InjectedFaultGivesCodeTwoAndTheCoreStaysUsable) {
  CallStatus status = fresh_status();
  EXPECT_EQ(call(Mode::Throw, 0, {0}, &status).data, nullptr);
  ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(take_text(status.error_buf), "injected fault");
  EXPECT_EQ(count(), 1);

  // The status has to be renewed between calls because a successful call does not reset the code;
  // the earlier fault would still show in the final check for 0.
  status = fresh_status();
  call(Mode::ThrowNonStd, 0, {0}, &status);
  ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(take_text(status.error_buf), kFaultWithoutDescription);
  EXPECT_EQ(count(), 1);

  status = fresh_status();
  ByteBuffer result = call(Mode::Succeed, 0, {0}, &status);
  EXPECT_EQ(status.code, 0);
  // The run number is 3 because both faulting calls had already counted themselves before they
  // threw.
  EXPECT_EQ(take_bytes(result), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(count(), 1);
}

TEST_F(CallProtocol, CloneAndFree) {
  CallStatus status = fresh_status();
  // Cloning returns the same pointer and raises the count; it makes no second object.
  EXPECT_EQ(varnel_core_fn_clone_probe(object_, &status), object_);
  EXPECT_EQ(count(), 2);
  varnel_core_fn_free_probe(object_, &status);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(status.code, 0);

  // Freeing null is reported as a fault through the status and does not touch the fixture's
  // object.
  varnel_core_fn_free_probe(nullptr, &status);
  ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(take_text(status.error_buf), "null object pointer passed to free");
  EXPECT_EQ(count(), 1);
}

TEST_F(CallProtocol, LastReferenceHandedToAMethodDestroysTheObject) {
  // Not cloned on purpose: the method receives the sole reference, so the pointer must not be used
  // after the call.
  VarnelProbe* lone = new_object<VarnelProbe, Probe>();
  CallStatus status = fresh_status();
  ByteBuffer result = probe_method(lone, 0, 0, to_buffer(Bytes{0}), &status);
  EXPECT_EQ(status.code, 0);
  take_bytes(result);  // nothing left to leak; ASan reports if the cell survived
}

TEST(CallProtocolBuffers, LaterArgumentsAreReleasedWhenAnEarlierOneFails) {
  // 0xFF cannot begin a UTF-8 sequence, so lifting stops at the first argument.
  CallStatus status = fresh_status();
  // The second buffer is never lifted; the sanitizer build would report it as leaked.
  ByteBuffer result = probe_function(to_buffer(Bytes{0xFF}), to_buffer(Bytes{0, 0, 0, 0}), &status);
  EXPECT_EQ(result.data, nullptr);
  ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'text': invalid UTF-8 sequence starting at byte 0");

  // A top-level string travels as bare bytes, while the byte run carries its own four-byte length:
  // 0,0,0,2 announces the two bytes 9, 9, giving "abc:2".
  status = fresh_status();
  result =
      probe_function(to_buffer(std::string("abc")), to_buffer(Bytes{0, 0, 0, 2, 9, 9}), &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(take_text(result), "abc:2");
}

TEST(CallProtocolBuffers, InconsistentArgumentBufferIsAFaultAndIsLeftAlone) {
  CallStatus status = fresh_status();
  // Stack memory makes a wrongful release show up, since the allocator would be handed a pointer
  // it never gave out.
  std::uint8_t stack_bytes[4] = {0, 0, 0, 0};
  ByteBuffer bad{2, 4, stack_bytes};  // len above capacity: never freed
  probe_function(to_buffer(std::string("t")), bad, &status);
  ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
  // The text has no "Failed to convert arg" prefix, unlike the lifting errors above.
  EXPECT_EQ(take_text(status.error_buf), "buffer length exceeds its capacity");
}

TEST(CallProtocolBuffers, BufferFromBytes) {
  const std::uint8_t bytes[3] = {7, 8, 9};
  CallStatus status = fresh_status();
  ByteBuffer copy = varnel_core_buffer_from_bytes(ByteView{3, bytes}, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(copy.capacity, 3u);
  // The entry must copy: the caller keeps its own memory, and the returned buffer is released
  // separately.
  EXPECT_NE(copy.data, bytes);
  EXPECT_EQ(take_bytes(copy), (Bytes{7, 8, 9}));

  // A length of 0 is accepted with or without a data pointer; null data is a fault only together
  // with a length.
  ByteBuffer empty = varnel_core_buffer_from_bytes(ByteView{0, bytes}, &status);
  EXPECT_EQ(empty.len, 0u);
  empty = varnel_core_buffer_from_bytes(ByteView{0, nullptr}, &status);
  EXPECT_EQ(empty.len, 0u);
  EXPECT_EQ(status.code, 0);

  struct Case {
    ByteView view;
    const char* message;
  };
  const Case faults[] = {{{-1, bytes}, "byte view has a negative length"},
                         {{2, nullptr}, "byte view has null data but a length"}};
  for (const auto& c : faults) {
    status = fresh_status();
    ByteBuffer none = varnel_core_buffer_from_bytes(c.view, &status);
    EXPECT_EQ(none.data, nullptr);
    ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
    EXPECT_EQ(take_text(status.error_buf), c.message);
  }
}

TEST(CallProtocolBuffers, BufferFreeChecksConsistency) {
  std::uint8_t stack_bytes[1] = {0};
  struct Case {
    ByteBuffer buffer;
    const char* message;
  };
  // The values are capacity, length and data, in that order. None of these buffers describes a
  // real allocation, so the entry has to refuse before it frees.
  const Case faults[] = {
      {{4, 0, nullptr}, "buffer has null data but a non-zero capacity or length"},
      {{0, 1, nullptr}, "buffer has null data but a non-zero capacity or length"},
      {{1, 2, stack_bytes}, "buffer length exceeds its capacity"},
  };
  for (const auto& c : faults) {
    CallStatus status = fresh_status();
    varnel_core_buffer_free(c.buffer, &status);  // nothing is released
    ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
    EXPECT_EQ(take_text(status.error_buf), c.message);
  }
  // The empty buffer is valid to free. It has the same form as the result of a failed call, so a
  // caller can free that result without checking first.
  CallStatus status = fresh_status();
  varnel_core_buffer_free(ByteBuffer{0, 0, nullptr}, &status);
  EXPECT_EQ(status.code, 0);
}

struct Record {
  std::vector<std::pair<log::Level, std::string>> entries;
};
// Lives at namespace scope because the sink is a plain function with no state of its own; the test
// has to clear it before use.
Record g_log;
// Copies the message, since a string_view need not stay valid once the sink returns.
void capture(log::Level level, std::string_view target, std::string_view message) {
  EXPECT_EQ(target, log::kTarget);
  g_log.entries.emplace_back(level, std::string(message));
}

TEST(CallProtocolLog, EntriesLogTheirNameAndFaultsAtErrorLevel) {
  g_log.entries.clear();
  log::set_sink(&capture);
  CallStatus status = fresh_status();
  take_text(probe_function(to_buffer(std::string("a")), to_buffer(Bytes{0, 0, 0, 0}), &status));
  // 0xC3 opens a two-byte UTF-8 sequence that is missing its second byte, so this call logs its
  // name and then the fault.
  probe_function(to_buffer(Bytes{0xC3}), to_buffer(Bytes{}), &status);
  take_text(status.error_buf);
  take_bytes(varnel_core_buffer_from_bytes(ByteView{0, nullptr}, &status));
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // sink installed for later tests.
  log::set_sink(nullptr);

  // Two entry names and one fault: the call to varnel_core_buffer_from_bytes in between adds no
  // record.
  ASSERT_EQ(g_log.entries.size(), 3u);
  EXPECT_EQ(g_log.entries[0], std::make_pair(log::Level::Debug, std::string("probe_function")));
  EXPECT_EQ(g_log.entries[1], std::make_pair(log::Level::Debug, std::string("probe_function")));
  EXPECT_EQ(g_log.entries[2].first, log::Level::Error);
  // With no sink installed, even the error level counts as disabled.
  EXPECT_FALSE(log::enabled(log::Level::Error));
}

}  // namespace
}  // namespace varnel::ffi
