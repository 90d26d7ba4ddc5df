// The object wrappers and interface functions driven by a stand-in core: references, argument
// order, status paths through real operations, and the socket's listener handles.
#include <gtest/gtest.h>

#include "bindings/errors.h"
#include "bindings/ffi_accounts.h"
#include "bindings/ffi_client.h"
#include "bindings/ffi_web_socket.h"
#include "bindings/functions.h"
#include "bindings/object_converters.h"
#include "fake_core.h"
#include "sample_records.h"
#include "test_support.h"

namespace varnel::app::bindings::testing {
namespace {

// The stand-in objects: one reference count per object and the order of what happened.
struct Objects {
  // Goes up on each constructor and clone, down on each free and each finish(). A live wrapper
  // with no call in progress accounts for one.
  int64_t refs = 0;
  std::vector<std::string> log;
  // What the next operation entry does with its status and returns.
  int8_t nextCode = 0;
  // Used only while nextCode is not 0. The script is not reset after a call, so it applies to
  // later calls until a test changes it.
  Bytes nextError;
  // Returned as the result buffer on success; the start entry also reads {1} here as "already
  // running".
  Bytes nextResult;
  std::vector<uint64_t> startedHandles;
};
// The entries are plain functions without captures, so they reach the running test's state through
// this pointer. The fixture sets it and clears it again.
Objects* objects = nullptr;

// Gives a non-null address that serves only as an identity and is not read through. There is one
// static byte per Raw type, so two objects of the same type share an address.
template <typename Raw>
Raw* fakePointer() {
  static char storage;
  return reinterpret_cast<Raw*>(&storage);
}

// Returns the same pointer and only counts, so a clone and its original differ in the tally alone.
template <typename Raw>
Raw* fakeClone(Raw* p, CallStatus*) {
  ++objects->refs;
  objects->log.push_back("clone");
  return p;
}
template <typename Raw>
void fakeFree(Raw*, CallStatus*) {
  --objects->refs;
  objects->log.push_back("free");
}

// Ends an operation entry as scripted: consumes the reference, sets the status, returns the
// scripted buffer (or none when the call failed).
ByteBuffer finish(const char* name, CallStatus* status) {
  // Counted down before the status is looked at, because a failing operation uses up its reference
  // too.
  --objects->refs;
  objects->log.push_back(name);
  if (objects->nextCode != 0) {
    status->code = objects->nextCode;
    // The error bytes travel in the status, and whoever handles the status has to release this
    // buffer.
    status->error_buf = FakeCore::current().makeBuffer(objects->nextError);
    return ByteBuffer{0, 0, nullptr};
  }
  return FakeCore::current().makeBuffer(objects->nextResult);
}

// Builds a library whose entries are the fakes above. FakeCore supplies the table and the buffers,
// the constructor replaces the object entries, and the CoreLibrary is made last from the finished
// table.
class Wrappers : public ::testing::Test {
 protected:
  Wrappers() {
    // Has to come before any wrapper is made, since the constructor entries count through this
    // pointer.
    objects = &state;
    CoreEntries e = fake.entries();
    auto& ops = e.ops;
    ops.clone_fficlient = fakeClone<VarnelFfiClient>;
    ops.free_fficlient = fakeFree<VarnelFfiClient>;
    ops.clone_ffiaccounts = fakeClone<VarnelFfiAccounts>;
    ops.free_ffiaccounts = fakeFree<VarnelFfiAccounts>;
    ops.clone_ffiwebsocket = fakeClone<VarnelFfiWebSocket>;
    ops.free_ffiwebsocket = fakeFree<VarnelFfiWebSocket>;
    ops.ctor_fficlient_new = [](ByteBuffer url, CallStatus* s) {
      FakeCore::current().bufferFree(url, s);  // the entry takes its argument over
      // The struct was passed by value, so its length can still be logged after the buffer itself
      // has been released.
      ++objects->refs;
      objects->log.push_back("new " + std::to_string(url.len));
      return fakePointer<VarnelFfiClient>();
    };
    ops.ctor_ffiaccounts_new = [](CallStatus*) {
      ++objects->refs;
      return fakePointer<VarnelFfiAccounts>();
    };
    ops.ctor_ffiwebsocket_new = [](ByteBuffer, ByteBuffer, CallStatus*) {
      ++objects->refs;
      return fakePointer<VarnelFfiWebSocket>();
    };
    ops.fficlient_me = [](VarnelFfiClient*, CallStatus* s) { return finish("me", s); };
    ops.fficlient_get_session = [](VarnelFfiClient*, int64_t, CallStatus* s) {
      return finish("get_session", s);
    };
    ops.fficlient_theme = [](VarnelFfiClient*, CallStatus* s) { return finish("theme", s); };
    ops.fficlient_auth_login = [](VarnelFfiClient*, ByteBuffer, ByteBuffer, ByteBuffer, ByteBuffer,
                                  ByteBuffer, ByteBuffer,
                                  CallStatus* s) { return finish("auth_login", s); };
    // Logs the flag as the number it was lowered to, so kbVote(9, true) shows up as "vote 9 1".
    ops.fficlient_kb_vote = [](VarnelFfiClient*, int64_t id, int8_t helpful, CallStatus* s) {
      objects->log.push_back("vote " + std::to_string(id) + " " + std::to_string(helpful));
      finish("kb_vote", s);
    };
    ops.fficlient_save_canned = [](VarnelFfiClient*, int64_t, ByteBuffer, ByteBuffer, ByteBuffer,
                                   ByteBuffer, CallStatus* s) {
      // Called only for the reference, the log and the status; the operation returns a plain
      // number, not a buffer.
      finish("save_canned", s);
      return int64_t{77};
    };
    ops.fficlient_token = [](VarnelFfiClient*, CallStatus* s) { return finish("token", s); };
    ops.fficlient_session_list = [](VarnelFfiClient*, ByteBuffer type, int64_t, CallStatus* s) {
      FakeCore::current().bufferFree(type, s);
      return finish("session_list", s);
    };
    ops.ffiaccounts_remove = [](VarnelFfiAccounts*, ByteBuffer, CallStatus* s) {
      finish("remove", s);
      // Neither 0 nor 1, to show that the wrapper tests for non-zero.
      return int8_t{5};
    };
    ops.ffiaccounts_count = [](VarnelFfiAccounts*, CallStatus* s) {
      finish("count", s);
      return uint32_t{3};
    };
    ops.ffiwebsocket_start = [](VarnelFfiWebSocket*, uint64_t handle, CallStatus* s) {
      objects->startedHandles.push_back(handle);
      finish("start", s);
      // Mimics a start on a running socket: the new handle is given back before the call returns,
      // after it was recorded above.
      if (objects->nextResult == Bytes{1}) listenerVtable().release(handle);  // already running
    };
    // A free function without an object, so there is no reference to consume and finish() is not
    // used.
    ops.fn_login_poll_interval_ms = [](CallStatus*) { return uint64_t{2000}; };
    ops.fn_redeem_pairing = [](ByteBuffer, ByteBuffer, ByteBuffer, ByteBuffer, ByteBuffer,
                               CallStatus* s) {
      ++objects->refs;  // no object: balance finish()
      return finish("redeem_pairing", s);
    };
    library = std::make_unique<CoreLibrary>(e);
  }
  // Wrappers made in a test must be gone by now, as their free entry would go through the null
  // pointer.
  ~Wrappers() override { objects = nullptr; }

  // Clears the log, so tests see only what follows construction; the reference count keeps the one
  // the client holds.
  std::shared_ptr<FfiClient> client() {
    auto c = std::make_shared<FfiClient>(QStringLiteral("https://s"), *library);
    state.log.clear();
    return c;
  }

  // Members are destroyed in reverse order, so the library goes before the state and the fake core
  // beneath it.
  FakeCore fake;
  Objects state;
  std::unique_ptr<CoreLibrary> library;
};

TEST_F(Wrappers, EveryCallClonesAndTheWrapperFreesOnce) {
  {
    auto c = client();
    state.nextResult = bytesOf(sampleMe());
    EXPECT_EQ(c->me(), sampleMe());
    EXPECT_EQ(c->me(), sampleMe());
    // The constructor gave one reference, and each of the two calls added one by cloning and used
    // it up again.
    EXPECT_EQ(state.refs, 1);
  }
  EXPECT_EQ(state.log, (std::vector<std::string>{"clone", "me", "clone", "me", "free"}));
  EXPECT_EQ(state.refs, 0);
  EXPECT_EQ(fake.liveBuffers(), 0u);  // the argument buffer of new and both results
}

TEST_F(Wrappers, FailedCallsStillConsumeTheirReference) {
  // Code 1 carries a serialised declared error and raises FfiApiError; code 2 carries plain text
  // and raises BindingError. After both, only the client's own reference and no buffers remain.
  auto c = client();
  state.nextCode = 1;
  state.nextError = bytesOf(FfiApiError(FfiApiError::Kind::Unauthorized, "Sitzung abgelaufen."));
  EXPECT_THROW(c->me(), FfiApiError);
  state.nextCode = 2;
  state.nextError = utf8("boom");
  EXPECT_THROW(c->me(), BindingError);
  EXPECT_EQ(state.refs, 1);
  EXPECT_EQ(fake.liveBuffers(), 0u);
}

TEST_F(Wrappers, StatusPathsReachTheCaller) {
  auto c = client();
  // 7 is neither success, a declared error nor code 2, so the wrapper cannot know what the buffer
  // holds.
  state.nextCode = 7;
  state.nextError = {1, 2};
  try {
    c->me();
    FAIL();
  } catch (const BindingError& e) {
    EXPECT_EQ(e.kind(), BindingError::Kind::unexpectedCallStatusCode);
  }
  EXPECT_EQ(fake.liveBuffers(), 1u);  // an unknown code's buffer is left alone

  state.nextCode = 1;
  // A four-byte case number, 11, followed by an empty text. The number matches no known error
  // kind, so decoding the error fails in its own right.
  state.nextError = concat({{0, 0, 0, 11}, {0, 0, 0, 0}});
  try {
    c->getSession(1);
    FAIL();
  } catch (const BindingError& e) {
    EXPECT_EQ(e.kind(), BindingError::Kind::unexpectedEnumCase);
  }

  state.nextCode = 0;
  // The status says success, yet the byte after the theme still makes the call fail.
  Bytes extra = bytesOf(sampleTheme());
  extra.push_back(0);
  state.nextResult = extra;
  try {
    c->theme();
    FAIL();
  } catch (const BindingError& e) {
    EXPECT_EQ(e.kind(), BindingError::Kind::incompleteData);
  }
}

TEST_F(Wrappers, ArgumentsAreLoweredInCallOrderAfterTheClone) {
  auto c = client();
  state.nextResult = bytesOf(sampleAuth());
  // Making the client already lowered its URL, so positions are counted from here.
  const size_t before = fake.lowered().size();
  EXPECT_EQ(c->authLogin("user", "pw", "Laptop", "linux", std::nullopt, QStringLiteral("a")),
            sampleAuth());
  const auto& lowered = fake.lowered();
  ASSERT_EQ(lowered.size() - before, 6u);
  // A plain text argument is passed as bare UTF-8 without a length. The optional ones below are
  // serialised instead: a lone 0 when absent, and tag 1, a four-byte length and the text when
  // present.
  EXPECT_EQ(lowered[before + 0], utf8("user"));
  EXPECT_EQ(lowered[before + 1], utf8("pw"));
  EXPECT_EQ(lowered[before + 2], utf8("Laptop"));
  EXPECT_EQ(lowered[before + 3], utf8("linux"));
  EXPECT_EQ(lowered[before + 4], (Bytes{0}));
  EXPECT_EQ(lowered[before + 5], (Bytes{1, 0, 0, 0, 1, 'a'}));
  // The reference is taken before the operation entry runs, as that entry consumes it.
  EXPECT_EQ(state.log.front(), "clone");

  c->kbVote(9, true);
  EXPECT_EQ(c->saveCanned(0, "s", "t", "b", "c"), 77);
  EXPECT_NE(std::find(state.log.begin(), state.log.end(), "vote 9 1"), state.log.end());
}

TEST_F(Wrappers, OptionalTextResultAndPlainResults) {
  auto c = client();
  // A single 0 tag is the whole answer for an absent text.
  state.nextResult = {0};
  EXPECT_EQ(c->token(), std::nullopt);
  state.nextResult = bytesOf(std::optional<QString>("tok"));
  EXPECT_EQ(c->token(), QStringLiteral("tok"));

  FfiAccounts accounts(*library);
  EXPECT_TRUE(accounts.remove("k"));  // any non-zero byte is true
  EXPECT_EQ(accounts.count(), 3u);
  EXPECT_EQ(loginPollIntervalMs(*library), 2000u);
}

// The brief list reads what a list row shows and leaves the rest as a substitute's does; a
// broken answer fails as the full read does.
TEST_F(Wrappers, BriefSessionListKeepsTheRowFields) {
  auto c = client();
  FfiSessionList full = sampleSessionList();
  // A name that differs from the sample and is not a row field, so it must not appear in the brief
  // result.
  full.sessions[1].customerName = "Bea";
  // An absent optional among the row fields; the reader must still find the fields after it.
  full.sessions[1].lastMessage = std::nullopt;
  state.nextResult = bytesOf(full);
  const FfiSessionList brief = c->sessionListBrief("all", 0);

  FfiSessionList expected{{}, full.queueCount};
  for (const FfiSession& from : full.sessions) {
    // Starts from default values, so whatever is not copied below must come back as a default.
    FfiSession row{};
    row.id = from.id;
    row.displayName = from.displayName;
    row.status = from.status;
    row.lastMessage = from.lastMessage;
    row.lastMessageAt = from.lastMessageAt;
    row.unreadCount = from.unreadCount;
    expected.sessions.append(row);
  }
  EXPECT_EQ(brief, expected);
  // The qualified name bypasses virtual dispatch and runs the base class's version, which must
  // agree with the override.
  EXPECT_EQ(c->FfiClientProtocol::sessionListBrief("all", 0), expected);

  Bytes broken = bytesOf(full);
  broken.pop_back();
  state.nextResult = broken;
  EXPECT_THROW(c->sessionListBrief("all", 0), BindingError);
  // One byte was removed and two are added, so the answer is now one byte too long instead of too
  // short.
  broken.push_back(0);
  broken.push_back(0);
  state.nextResult = broken;
  EXPECT_THROW(c->sessionListBrief("all", 0), BindingError);
  // The thrown errors came after the operation had consumed its clone, so only the client's
  // reference is left.
  EXPECT_EQ(state.refs, 1);
}

TEST_F(Wrappers, RedeemPairingRaisesTheDeclaredError) {
  state.nextCode = 1;
  state.nextError = bytesOf(FfiApiError(FfiApiError::Kind::Network, "Netzwerkfehler: x"));
  try {
    redeemPairing("h", "id", "key", "dev", "linux", *library);
    FAIL();
  } catch (const FfiApiError& e) {
    EXPECT_EQ(e.detail(), QStringLiteral("Netzwerkfehler: x"));
  }
}

// Such an object holds no reference, so its destructor must not call the free entry.
TEST_F(Wrappers, WrapperWithoutPointerIsDestroyedWithoutCalls) {
  { FfiClient substitute{NoPointer{}}; }
  { FfiWebSocket substitute{NoPointer{}}; }
  EXPECT_TRUE(state.log.empty());
}

TEST_F(Wrappers, StartHandsTheListenerOverAsANewHandle) {
  FfiWebSocket socket("wss://relay", "tok", *library);
  auto bridge = std::make_shared<WsBridge>();
  HandleMap& map = HandleMap::shared();
  // The map is shared by the whole process, so sizes are compared with this starting value, not
  // with zero.
  const size_t before = map.size();
  socket.start(bridge);
  EXPECT_EQ(map.size(), before + 1);
  // A second start while running: the core releases the new handle during the call.
  state.nextResult = {1};
  socket.start(bridge);
  // The second start added a handle and the entry released it within the call, so one handle
  // remains.
  EXPECT_EQ(map.size(), before + 1);
  EXPECT_EQ(bridge.use_count(), 2);  // ours and the first handle's
  // The socket thread ends: the core releases the first handle.
  ASSERT_EQ(state.startedHandles.size(), 2u);
  // The second start got a number of its own, so releasing it left the first handle valid.
  EXPECT_EQ(state.startedHandles[1], state.startedHandles[0] + 1);
  listenerVtable().release(state.startedHandles[0]);
  EXPECT_EQ(map.size(), before);
}

TEST_F(Wrappers, ObjectReadFromZeroIsANullPointer) {
  // An object is read as an eight-byte pointer value, and zero is refused before a wrapper is made
  // around it.
  const Bytes zero(8, 0);
  ByteReader reader(zero.data(), zero.size());
  try {
    FfiConverterTypeFfiClient::read(*library, reader);
    FAIL();
  } catch (const BindingError& e) {
    EXPECT_EQ(e.kind(), BindingError::Kind::unexpectedNullPointer);
  }
}

using WrappersDeathTest = Wrappers;

// GoogleTest runs suites whose names end in DeathTest first, hence the alias of the fixture.
TEST_F(WrappersDeathTest, DeclaredErrorFromANonThrowingOperationEndsTheProcess) {
  FfiAccounts accounts(*library);
  state.nextCode = 1;
  state.nextError = bytesOf(FfiApiError(FfiApiError::Kind::Server, "x"));
  // The statement runs in a child process, which must die with this text on its error output; the
  // parent's counters do not see that call.
  EXPECT_DEATH(accounts.remove("k"), "unexpectedCallError");
}

}  // namespace
}  // namespace varnel::app::bindings::testing
