// makeCoreCall driven by a stand-in core: every status code, who releases which buffer, and
// the load check.
#include "bindings/core_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bindings/errors.h"
#include "fake_core.h"
#include "sample_records.h"
#include "test_support.h"

namespace varnel::app::bindings::testing {
namespace {

class CoreCall : public ::testing::Test {
 protected:
  FakeCore fake;
  // Built from the fake's entries, so it must be declared after the fake: members are constructed
  // in this order and destroyed in reverse.
  CoreLibrary library{fake.entries()};

  // A call whose entry fails with `code` and the given error buffer.
  template <typename Handler>
  void failWith(int8_t code, ByteBuffer error_buf, Handler handler) {
    // The lambda plays the core's entry and reports its outcome through the status alone. A
    // nonzero code is expected to throw or end the process, which is why the tests place a failure
    // right after failWith.
    makeCoreCall(library, handler, [&](CallStatus* status) {
      status->code = code;
      status->error_buf = error_buf;
    });
  }
};

TEST_F(CoreCall, SuccessReturnsTheRawResultAndLeavesTheStatus) {
  CallStatus seen{};
  const int64_t result = makeCoreCall(library, throwFfiApiError, [&](CallStatus* status) {
    // Copied inside the entry, so the checks below show the status as the entry receives it: code
    // 0 and an empty error buffer.
    seen = *status;
    return int64_t{41};
  });
  EXPECT_EQ(result, 41);
  EXPECT_EQ(seen.code, 0);
  EXPECT_EQ(seen.error_buf.data, nullptr);
  EXPECT_EQ(seen.error_buf.len, 0u);
}

TEST_F(CoreCall, DeclaredErrorIsRaisedAndItsBufferFreedOnce) {
  const ByteBuffer buf =
      fake.makeBuffer(bytesOf(FfiApiError(FfiApiError::Kind::NotFound, "Nicht gefunden.")));
  try {
    // Code 1 means the buffer holds an encoded FfiApiError, which the handler decodes and throws.
    // The buffer must be released on that path too, although the call leaves by an exception.
    failWith(1, buf, throwFfiApiError);
    FAIL();
  } catch (const FfiApiError& error) {
    EXPECT_EQ(error, FfiApiError(FfiApiError::Kind::NotFound, "Nicht gefunden."));
  }
  EXPECT_EQ(fake.freeCount(buf.data), 1);
}

// Status 1 with bytes that do not decode raises the decoding error instead of an FfiApiError, and
// the buffer is not given back.
TEST_F(CoreCall, MalformedErrorBufferRaisesItsBindingErrorAndStaysUnreleased) {
  struct Case {
    Bytes bytes;
    BindingError::Kind kind;
  };
  const Bytes ok = bytesOf(FfiApiError(FfiApiError::Kind::Server, "x"));
  Bytes extra = ok;
  extra.push_back(0);
  // The cases are number 11, just past the last known one; a text of length 1 whose single byte is
  // cut off; and one byte left over after a complete error.
  for (const Case& c :
       {Case{concat({{0, 0, 0, 11}, {0, 0, 0, 0}}), BindingError::Kind::unexpectedEnumCase},
        Case{Bytes(ok.begin(), ok.end() - 1), BindingError::Kind::bufferOverflow},
        Case{extra, BindingError::Kind::incompleteData}}) {
    const ByteBuffer buf = fake.makeBuffer(c.bytes);
    try {
      failWith(1, buf, throwFfiApiError);
      ADD_FAILURE();
    } catch (const BindingError& error) {
      EXPECT_EQ(error.kind(), c.kind);
    }
    EXPECT_EQ(fake.freeCount(buf.data), 0);
  }
}

// Without a handler the bytes cannot become an FfiApiError, although they encode one: case 3 with
// an empty text. The buffer is still given back once.
TEST_F(CoreCall, DeclaredErrorWithoutHandlerIsFreedThenUnexpected) {
  const ByteBuffer buf = fake.makeBuffer({0, 0, 0, 3, 0, 0, 0, 0});
  try {
    failWith(1, buf, nullptr);
    FAIL();
  } catch (const BindingError& error) {
    EXPECT_EQ(error.kind(), BindingError::Kind::unexpectedCallError);
  }
  EXPECT_EQ(fake.freeCount(buf.data), 1);
}

// Status 2 carries bare UTF-8 text with no count in front. An empty buffer with a data pointer
// gives the placeholder text.
TEST_F(CoreCall, CoreFaultCarriesTheMessageOrAPlaceholder) {
  struct Case {
    std::function<ByteBuffer()> make;
    QString message;
  };
  const Case cases[] = {
      {[&] { return fake.makeBuffer(utf8("lock poisoned")); }, "lock poisoned"},
      {[&] { return fake.makeBuffer({}); }, "The core failed without a message"},
      // len above 0 without data: an empty message, and nothing to give back.
      {[] {
         return ByteBuffer{0, 5, nullptr};
       },
       ""},
  };
  for (const Case& c : cases) {
    // Both handlers must give the same result, since a core fault does not go through the handler.
    // The cases hold functions rather than buffers because each pass needs a fresh one to be
    // freed.
    for (ErrorHandler handler : {throwFfiApiError, ErrorHandler{nullptr}}) {
      const ByteBuffer buf = c.make();
      try {
        failWith(2, buf, handler);
        ADD_FAILURE();
      } catch (const BindingError& error) {
        EXPECT_EQ(error.kind(), BindingError::Kind::coreFault);
        EXPECT_EQ(error.message(), c.message);
      }
      // A null pointer was not handed out by the fake, so freeCount would answer -1 for it.
      if (buf.data != nullptr) {
        EXPECT_EQ(fake.freeCount(buf.data), 1);
      }
    }
  }
  EXPECT_EQ(fake.liveBuffers(), 0u);
  EXPECT_FALSE(fake.sawDoubleFree());
}

// A status outside the known codes says nothing about what the buffer holds, so it is neither
// decoded nor freed.
TEST_F(CoreCall, UnknownStatusCodeIsRaisedWithTheBufferLeftAlone) {
  const ByteBuffer buf = fake.makeBuffer({1, 2, 3});
  try {
    failWith(7, buf, throwFfiApiError);
    FAIL();
  } catch (const BindingError& error) {
    EXPECT_EQ(error.kind(), BindingError::Kind::unexpectedCallStatusCode);
  }
  EXPECT_EQ(fake.freeCount(buf.data), 0);
}

TEST_F(CoreCall, ResultBuffersAreFreedOnceOnlyWhenTheLiftSucceeds) {
  // The lift frees the buffer after the whole of it has been read. The spare byte 9 below makes
  // the second lift throw first, so that buffer's count stays 0.
  const ByteBuffer good = fake.makeBuffer(bytesOf(sampleTheme()));
  EXPECT_EQ(FfiConverter<FfiTheme>::lift(library, good), sampleTheme());
  EXPECT_EQ(fake.freeCount(good.data), 1);

  Bytes extra = bytesOf(sampleTheme());
  extra.push_back(9);
  const ByteBuffer overlong = fake.makeBuffer(extra);
  EXPECT_THROW(FfiConverter<FfiTheme>::lift(library, overlong), BindingError);
  EXPECT_EQ(fake.freeCount(overlong.data), 0);

  // A text returned directly fills the whole buffer as bare UTF-8, unlike text inside a record,
  // which has a four-byte count.
  const ByteBuffer text = fake.makeBuffer(utf8("0.1.0"));
  EXPECT_EQ(FfiConverterString::lift(library, text), QStringLiteral("0.1.0"));
  EXPECT_EQ(fake.freeCount(text.data), 1);
  // The fake gives even an empty buffer a data pointer, so this one has to be freed as well.
  const ByteBuffer emptyText = fake.makeBuffer({});
  EXPECT_EQ(FfiConverterString::lift(library, emptyText), QString());
  EXPECT_EQ(fake.freeCount(emptyText.data), 1);
  EXPECT_FALSE(fake.sawDoubleFree());
}

TEST_F(CoreCall, LoweringCopiesIntoACoreBuffer) {
  // Lowering goes through the buffer-from-bytes entry, where the fake records what it was given.
  // The text arrives without a count; the optional arrives as tag 1 and eight bytes.
  const ByteBuffer text = FfiConverterString::lower(library, QStringLiteral("abc"));
  EXPECT_EQ(text.len, 3u);
  EXPECT_EQ(fake.lowered().back(), utf8("abc"));
  FfiConverterOptionInt64::lower(library, 5);
  EXPECT_EQ(fake.lowered().back(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 5}));
}

using CoreCallDeathTest = CoreCall;

// GoogleTest runs suites whose names end in DeathTest first, so these fork before the threads of
// the concurrency test exist.
TEST_F(CoreCallDeathTest, CancelledCallEndsTheProcess) {
  EXPECT_DEATH(failWith(3, ByteBuffer{}, throwFfiApiError), "Cancellation not supported yet");
}

TEST_F(CoreCallDeathTest, NonThrowingCallEndsTheProcessOnAnyError) {
  const ByteBuffer buf = fake.makeBuffer({0, 0, 0, 3, 0, 0, 0, 0});
  // orFatal turns the exception for a missing handler into the end of the process, and the error's
  // case name has to appear in the output.
  EXPECT_DEATH(orFatal([&] { failWith(1, buf, nullptr); }), "unexpectedCallError");
}

// The load check.

class LoadCheck : public ::testing::Test {
 protected:
  FakeCore fake;
};

TEST_F(LoadCheck, MatchingCoreRegistersTheListenerTableOnce) {
  CoreLibrary library(fake.entries());
  EXPECT_EQ(library.initializationResult(), InitializationResult::ok);
  // Asking again and then making a call must reuse the first result: a repeated check would raise
  // the counts below, for example to 154 checksum calls.
  EXPECT_EQ(library.initializationResult(), InitializationResult::ok);
  makeCoreCall(library, nullptr, [](CallStatus*) {});
  EXPECT_EQ(fake.contractVersionCalls, 1);
  EXPECT_EQ(fake.checksumCalls, 77);
  EXPECT_EQ(fake.registrations, 1);
  EXPECT_EQ(fake.registeredVtable, &listenerVtable());
  EXPECT_EQ(registeredLibrary(), &library);
}

TEST_F(LoadCheck, OtherContractVersionStopsBeforeAnyChecksum) {
  // The neighbours of 27, the version the fake reports by default; both older and newer are
  // refused.
  for (uint32_t version : {26u, 28u}) {
    // Constructing a fake makes it the one the entries reach, so each round counts from zero and
    // the fixture's fake stays out of play.
    FakeCore local;
    local.contractVersion = version;
    CoreLibrary library(local.entries());
    EXPECT_EQ(library.initializationResult(), InitializationResult::contractVersionMismatch);
    EXPECT_EQ(local.checksumCalls, 0);
    EXPECT_EQ(local.registrations, 0);
  }
}

// A core without one of its base entries is refused before any entry runs.
TEST_F(LoadCheck, AMissingBaseEntryIsRefusedBeforeAnyCall) {
  // Each function clears one entry of an otherwise complete set, so a refusal can be traced to
  // that entry.
  const std::vector<std::pair<const char*, void (*)(CoreEntries&)>> cases = {
      {"buffer from bytes", [](CoreEntries& e) { e.bufferFromBytes = nullptr; }},
      {"buffer free", [](CoreEntries& e) { e.bufferFree = nullptr; }},
      {"contract version", [](CoreEntries& e) { e.contractVersion = nullptr; }},
      {"listener table", [](CoreEntries& e) { e.initListenerVtable = nullptr; }},
  };
  for (const auto& [name, leaveOut] : cases) {
    SCOPED_TRACE(name);
    FakeCore local;
    CoreEntries entries = local.entries();
    leaveOut(entries);
    CoreLibrary library(entries);
    EXPECT_EQ(library.initializationResult(), InitializationResult::entryMissing);
    EXPECT_EQ(local.contractVersionCalls, 0);
    EXPECT_EQ(local.checksumCalls, 0);
    EXPECT_EQ(local.registrations, 0);
  }
}

TEST_F(LoadCheck, OneDifferentChecksumFailsWithoutRegistering) {
  // Flipping the lowest bit turns 0x1214 into 0x1215. The count of 77 calls below shows that the
  // check got through to the last entry.
  fake.checksumAnswers.back() ^= 1;  // the last one compared
  CoreLibrary library(fake.entries());
  EXPECT_EQ(library.initializationResult(), InitializationResult::checksumMismatch);
  EXPECT_EQ(fake.checksumCalls, 77);
  EXPECT_EQ(fake.registrations, 0);
}

TEST_F(LoadCheck, ConcurrentFirstCallsRunTheCheckOnce) {
  CoreLibrary library(fake.entries());
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      makeCoreCall(library, nullptr, [](CallStatus*) {});
      ++done;
    });
  }
  // The fake's counters are plain integers, so they are read after all threads have been joined;
  // done is atomic because the threads raise it at the same time.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(done, 4);
  EXPECT_EQ(fake.contractVersionCalls, 1);
  EXPECT_EQ(fake.registrations, 1);
}

using LoadCheckDeathTest = LoadCheck;

TEST_F(LoadCheckDeathTest, MismatchEndsTheFirstCallBeforeItsEntryRuns) {
  fake.contractVersion = 25;
  CoreLibrary library(fake.entries());
  // If the entry did run, abort would also end the process, but without the expected message. The
  // match on the text is what shows that the check came first.
  EXPECT_DEATH(makeCoreCall(library, nullptr, [](CallStatus*) { std::abort(); }),
               "contract version does not match.*Clean and rebuild");
  // The death test ran in a child process, so this process goes on. The version has to match
  // again, or the second library would stop before its checksums.
  fake.contractVersion = 27;
  fake.checksumAnswers[0] ^= 1;
  CoreLibrary other(fake.entries());
  EXPECT_DEATH(makeCoreCall(other, nullptr, [](CallStatus*) { std::abort(); }),
               "checksum of the core library's interface does not match.*Clean and rebuild");
}

// Core library files as the dynamic loader finds them: one without an entry, and one that is
// not there at all, end the program with the same advice before any call.
TEST(LoadedCoreDeathTest, ADamagedCoreLibraryEndsTheFirstCallWithTheAdviceToReinstall) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {VARNEL_CORE_WITHOUT_CONTRACT_VERSION, "lacks an entry of its interface"},
      {VARNEL_CORE_WITHOUT_LISTENER_TABLE, "lacks an entry of its interface"},
      {"/nonexistent/libvarnel_support_core.so", "cannot be loaded"},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    // Opening is part of the tested statement, so the process may end there or in the call. The
    // pattern wants the reason first and the advice after it.
    EXPECT_DEATH(makeCoreCall(*CoreLibrary::open(file), nullptr, [](CallStatus*) { std::abort(); }),
                 std::string(reason) + ".*Reinstall the program");
  }
}

}  // namespace
}  // namespace varnel::app::bindings::testing
