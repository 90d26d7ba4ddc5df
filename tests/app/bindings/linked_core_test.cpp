// The app's bindings against the real core library and the fake support server: the load
// check, records read byte for byte from the core's own buffers, a sign-in, declared errors and
// a live socket whose events reach a WsBridge on the socket thread.
#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bindings/errors.h"
#include "bindings/ffi_accounts.h"
#include "bindings/ffi_client.h"
#include "bindings/ffi_web_socket.h"
#include "bindings/functions.h"
#include "test_support.h"
#include "testing/fake_server.h"
#include "testing/raw_server.h"

namespace varnel::app::bindings::testing {
namespace {

CoreLibrary& linked() {
  return CoreLibrary::linked();
}

// Has to run before the first call through the entry's pointer. GTEST_SKIP returns from the
// enclosing function, so the macro belongs directly in a test body or in SetUp; in a helper it
// would leave only the helper. Further down a test it drops the rest of the body, while the
// expectations before it have already counted.
#define REQUIRE_CORE_ENTRY(entry)                                    \
  if (linked().ops().entry == nullptr) {                             \
    GTEST_SKIP() << "the linked core does not offer " #entry " yet"; \
  }

// Calls a real entry, keeps a copy of the bytes it wrote, lifts them with the app's converter and
// requires that writing the lifted value back gives exactly the core's bytes.
template <typename T, typename Call>
T liftExactly(Call&& call) {
  const ByteBuffer raw = makeCoreCall(linked(), throwFfiApiError, std::forward<Call>(call));
  // Copied before the lift, so the comparison below does not rely on raw still being readable once
  // lift has had it.
  const Bytes wire(raw.data, raw.data + raw.len);
  T value = FfiConverter<T>::lift(linked(), raw);
  // A value the reader dropped or altered gives other bytes when written back. EXPECT and not
  // ASSERT, because a fatal assertion can only be used in a function returning void, and this one
  // returns the value.
  EXPECT_EQ(bytesOf(value), wire);
  return value;
}

// The 77 positions are checked in parts: 0 to 18 by name, 62 by name, 63 to 76 by name, and two
// samples in between. An operation added or removed shifts everything behind it, so the size and
// the fixed positions have to change together.
TEST(LinkedCore, LoadCheckPassesAndComparesInTheFixedOrder) {
  EXPECT_EQ(linked().initializationResult(), InitializationResult::ok);
  EXPECT_EQ(registeredLibrary(), &linked());
  const auto& order = linkedChecksumOrder();
  // ASSERT, because the positions used below go up to 63 + 13 = 76 and would run past the end of a
  // shorter list.
  ASSERT_EQ(order.size(), 77u);
  const std::vector<std::string> expectedHead = {"core_version",
                                                 "fetch_web_resource",
                                                 "login_attempt_new",
                                                 "login_poll_interval_ms",
                                                 "login_qr",
                                                 "login_texts",
                                                 "normalize_base_url",
                                                 "parse_pairing_uri",
                                                 "redeem_pairing",
                                                 "FfiAccounts.active",
                                                 "FfiAccounts.all_keys",
                                                 "FfiAccounts.count",
                                                 "FfiAccounts.list",
                                                 "FfiAccounts.remove",
                                                 "FfiAccounts.set_active",
                                                 "FfiAccounts.to_json",
                                                 "FfiAccounts.upsert",
                                                 "FfiAccounts.upsert_with_email",
                                                 "FfiClient.ai_suggest"};
  for (size_t i = 0; i < expectedHead.size(); ++i) EXPECT_EQ(order[i].operation, expectedHead[i]);
  // The FfiClient methods begin at index 18, the last name of the head, and end here, which makes
  // 62 - 18 + 1 = 45 of them; the tail follows at 63.
  EXPECT_EQ(std::string(order[62].operation), "FfiClient.upload_attachment");
  const std::vector<std::string> expectedTail = {"FfiWebSocket.start",
                                                 "FfiWebSocket.stop",
                                                 "FfiAccounts.from_json",
                                                 "FfiAccounts.new",
                                                 "FfiClient.new",
                                                 "FfiClient.with_token",
                                                 "FfiWebSocket.new",
                                                 "FfiWsListener.on_connected",
                                                 "FfiWsListener.on_disconnected",
                                                 "FfiWsListener.on_session_queued",
                                                 "FfiWsListener.on_session_assigned",
                                                 "FfiWsListener.on_session_transferred",
                                                 "FfiWsListener.on_session_closed",
                                                 "FfiWsListener.on_message"};
  for (size_t i = 0; i < expectedTail.size(); ++i) {
    EXPECT_EQ(order[63 + i].operation, expectedTail[i]);
  }
  // The FfiClient methods in between are alphabetical by their app-side names.
  EXPECT_EQ(std::string(order[18 + 21].operation), "FfiClient.list_department_members");
  EXPECT_EQ(std::string(order[18 + 22].operation), "FfiClient.list_departments");
}

TEST(LinkedCore, SmallFunctions) {
  REQUIRE_CORE_ENTRY(fn_core_version);
  EXPECT_EQ(coreVersion(), QStringLiteral("0.1.0"));
  REQUIRE_CORE_ENTRY(fn_login_poll_interval_ms);
  EXPECT_EQ(loginPollIntervalMs(), 2000u);
}

TEST(LinkedCore, SignInRecordsFromTheCoresOwnBuffers) {
  REQUIRE_CORE_ENTRY(fn_login_texts);
  const auto texts = liftExactly<FfiLoginTexts>([](CallStatus* status) {
    return linked().ops().fn_login_texts(FfiConverterString::lower(linked(), "de"), status);
  });
  EXPECT_FALSE(texts.title.isEmpty());
  EXPECT_FALSE(texts.throttled.isEmpty());

  REQUIRE_CORE_ENTRY(fn_login_qr);
  const auto qr = liftExactly<std::optional<FfiQrMatrix>>([](CallStatus* status) {
    return linked().ops().fn_login_qr(FfiConverterString::lower(linked(), "APR123"), status);
  });
  ASSERT_TRUE(qr.has_value());
  // One flag for each cell of the square in a flat list: a matrix of size 21 has 441 of them. The
  // cast brings Qt's signed length to the unsigned type of size.
  EXPECT_EQ(static_cast<uint32_t>(qr->dark.size()), qr->size * qr->size);

  REQUIRE_CORE_ENTRY(fn_parse_pairing_uri);
  const QString link = "vrnpair-support://s.example/" + QString(64, u'a') + "/key";
  const auto none = parsePairingUri("kein Link");
  EXPECT_EQ(none, std::nullopt);
  // Whether the link is accepted is not asked here; the bytes must survive the round trip for an
  // empty optional as well as for a filled one.
  liftExactly<std::optional<FfiPairingUri>>([&](CallStatus* status) {
    return linked().ops().fn_parse_pairing_uri(FfiConverterString::lower(linked(), link), status);
  });
}

TEST(LinkedCore, AccountRecordsFromTheCoresOwnBuffers) {
  REQUIRE_CORE_ENTRY(ctor_ffiaccounts_new);
  REQUIRE_CORE_ENTRY(ffiaccounts_list);
  FfiAccounts accounts;
  accounts.upsertWithEmail("https://S.example/", 7, QStringLiteral("Änne"), std::nullopt);
  accounts.upsert("https://t.example", std::nullopt, std::nullopt);
  const auto list = liftExactly<QList<FfiAccount>>([&](CallStatus* status) {
    return linked().ops().ffiaccounts_list(accounts.clonePointer(), status);
  });
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].key, QStringLiteral("https://s.example#7"));
  EXPECT_EQ(list[0].userName, QStringLiteral("Änne"));
  EXPECT_EQ(list[1].key, QStringLiteral("https://t.example"));
  EXPECT_EQ(accounts.count(), 2u);
  EXPECT_FALSE(accounts.remove("https://nowhere.example"));
  EXPECT_TRUE(accounts.setActive("https://s.example#7"));
  EXPECT_EQ(accounts.active()->key, QStringLiteral("https://s.example#7"));
  const auto copy = FfiAccounts::fromJson(accounts.toJson());
  EXPECT_EQ(copy->list(), list);
}

// One fake support server for the tests below; each test starts from fresh data.
class WithServer : public ::testing::Test {
 protected:
  // gtest calls SetUpTestSuite and TearDownTestSuite once for the whole suite, so the server
  // outlives a single test, and what one test leaves behind is cleared by reset() in SetUp.
  static void SetUpTestSuite() { server = new varnel::testing::FakeServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own for these two entries.
    REQUIRE_CORE_ENTRY(ctor_fficlient_new);
    REQUIRE_CORE_ENTRY(fficlient_auth_login);
    server->reset();
  }

  static QString base() { return QString::fromStdString(server->base_url()); }

  // anna signs in with a password alone, without a second step. authLogin leaves the token in the
  // client, so the object returned can make calls that need a signed-in user. A failed sign-in
  // throws out of here and fails the test.
  static std::shared_ptr<FfiClient> signedIn() {
    auto client = std::make_shared<FfiClient>(base());
    client->authLogin("anna", "passwort1", "Testgerät", "linux", std::nullopt, std::nullopt);
    return client;
  }

  static varnel::testing::FakeServer* server;
};
varnel::testing::FakeServer* WithServer::server = nullptr;

TEST_F(WithServer, SignInThenSessionList) {
  FfiClient client(base());
  const FfiAuth auth =
      client.authLogin("anna", "passwort1", "Testgerät", "linux", std::nullopt, std::nullopt);
  EXPECT_FALSE(auth.token.isEmpty());
  EXPECT_EQ(auth.user.id, 1);
  EXPECT_EQ(client.token(), auth.token);
  EXPECT_EQ(client.baseUrl(), base());

  const auto list = liftExactly<FfiSessionList>([&](CallStatus* status) {
    return linked().ops().fficlient_session_list(
        client.clonePointer(), FfiConverterString::lower(linked(), "all"), 0, status);
  });
  QList<int64_t> ids;
  for (const FfiSession& session : list.sessions) ids.append(session.id);
  EXPECT_TRUE(ids.contains(104));
  for (const FfiSession& session : list.sessions) EXPECT_FALSE(session.displayName.isEmpty());
}

TEST_F(WithServer, DeclaredErrorsCarryTheirGermanText) {
  FfiClient client(base());
  // FAIL() returns from the test and throws nothing, so the catch below does not see it. An
  // exception of another type passes the catch and fails the test through gtest.
  try {
    client.authLogin("anna", "falsch", "Testgerät", "linux", std::nullopt, std::nullopt);
    FAIL() << "a wrong password signed in";
  } catch (const FfiApiError& error) {
    EXPECT_EQ(error.kind(), FfiApiError::Kind::LoginFailed);
    EXPECT_EQ(error.detail(), QStringLiteral("E-Mail oder Passwort falsch."));
  }
  // Stands outside the try: the token is taken as given, and the refusal is expected only when
  // me() is called.
  const auto stale = FfiClient::withToken(base(), "nicht-gueltig");
  try {
    stale->me();
    FAIL() << "an unknown token was accepted";
  } catch (const FfiApiError& error) {
    EXPECT_EQ(error.kind(), FfiApiError::Kind::Unauthorized);
    EXPECT_EQ(error.detail(), QStringLiteral("Sitzung abgelaufen. Bitte erneut anmelden."));
  }
  try {
    client.authLogin("bernd", "passwort2", "Testgerät", "linux", std::nullopt, std::nullopt);
    FAIL() << "a second step was skipped";
  } catch (const FfiApiError& error) {
    // ASSERT, since error.state() is dereferenced on the next line, which needs an error that
    // brings a state.
    ASSERT_EQ(error.kind(), FfiApiError::Kind::TwoFactor);
    EXPECT_EQ(*error.state(), FfiTwoFactorState{FfiTwoFactorState::Required{false}});
    EXPECT_FALSE(error.detail().isEmpty());
  }
}

TEST_F(WithServer, ApprovalRecordArrivesInsideTheError) {
  REQUIRE_CORE_ENTRY(fn_login_attempt_new);
  FfiClient client(base());
  const QString attempt = loginAttemptNew();
  EXPECT_EQ(attempt.size(), 32);
  try {
    client.authLogin("clara", "passwort3", "Testgerät", "linux", std::nullopt, attempt);
    FAIL();
  } catch (const FfiApiError& error) {
    ASSERT_EQ(error.kind(), FfiApiError::Kind::TwoFactor);
    const auto* required = std::get_if<FfiTwoFactorState::ApprovalRequired>(&error.state()->value);
    // get_if gives null when the state holds another alternative, such as Required, so this has to
    // stop the test before the fields are read.
    ASSERT_NE(required, nullptr);
    // The poll code follows from the id, trimmed of blanks and put behind "APR": an id of "123"
    // would give "APR123".
    EXPECT_EQ(required->approval.pollCode, "APR" + required->approval.id.trimmed());
    EXPECT_EQ(required->approval.numberText.size(), 2);
    EXPECT_EQ(required->approval.expiresIn, 120u);
  }
}

// Calls whose result is not kept are checked only by the round trip inside liftExactly, which
// holds for an empty list too. The contents are looked at for a few records, such as session 104.
TEST_F(WithServer, ServerRecordsFromTheCoresOwnBuffers) {
  REQUIRE_CORE_ENTRY(fficlient_get_session);
  auto client = signedIn();
  const auto session = liftExactly<FfiGetSession>([&](CallStatus* status) {
    return linked().ops().fficlient_get_session(client->clonePointer(), 104, status);
  });
  EXPECT_EQ(session.session.id, 104);
  EXPECT_FALSE(session.messages.isEmpty());
  // The attachment address is optional, so at least one message must have it for the round trip to
  // have covered the filled form.
  bool sawAttachment = false;
  for (const FfiMessage& message : session.messages) {
    if (message.attachmentUrl) sawAttachment = true;
  }
  EXPECT_TRUE(sawAttachment);

  const auto me = liftExactly<FfiMe>([&](CallStatus* status) {
    return linked().ops().fficlient_me(client->clonePointer(), status);
  });
  EXPECT_TRUE(me.permissions.chat);
  liftExactly<QList<FfiKbCategory>>([&](CallStatus* status) {
    return linked().ops().fficlient_kb_categories(client->clonePointer(), status);
  });
  liftExactly<FfiKbList>([&](CallStatus* status) {
    return linked().ops().fficlient_kb_list(client->clonePointer(), 1, 20, 0,
                                            FfiConverterString::lower(linked(), ""),
                                            FfiConverterString::lower(linked(), ""), status);
  });
  liftExactly<QList<FfiCannedResponse>>([&](CallStatus* status) {
    return linked().ops().fficlient_list_canned(client->clonePointer(), status);
  });
  liftExactly<QList<FfiDepartment>>([&](CallStatus* status) {
    return linked().ops().fficlient_list_departments(client->clonePointer(), status);
  });
  liftExactly<FfiDepartmentMembers>([&](CallStatus* status) {
    return linked().ops().fficlient_list_department_members(client->clonePointer(), 1, status);
  });
  liftExactly<FfiCustomerHistory>([&](CallStatus* status) {
    return linked().ops().fficlient_customer_history(client->clonePointer(), 104, status);
  });
  liftExactly<FfiPushConfig>([&](CallStatus* status) {
    return linked().ops().fficlient_push_config(client->clonePointer(), status);
  });
  liftExactly<FfiTheme>([&](CallStatus* status) {
    return linked().ops().fficlient_theme(client->clonePointer(), status);
  });
  liftExactly<QList<FfiAgentTokenInfo>>([&](CallStatus* status) {
    return linked().ops().fficlient_auth_tokens(client->clonePointer(), status);
  });
  liftExactly<QList<FfiAgentUser>>([&](CallStatus* status) {
    return linked().ops().fficlient_list_agents(client->clonePointer(), status);
  });
  const auto stats = liftExactly<FfiStats>([&](CallStatus* status) {
    return linked().ops().fficlient_stats_all(client->clonePointer(), status);
  });
  EXPECT_GE(stats.queued, 2);
  liftExactly<FfiAiResult>([&](CallStatus* status) {
    return linked().ops().fficlient_ai_suggest(client->clonePointer(), 104, status);
  });
  FfiClient fresh(base());
  const auto auth = liftExactly<FfiAuth>([&](CallStatus* status) {
    const auto lower = [](const char* text) { return FfiConverterString::lower(linked(), text); };
    // Each buffer is made in a statement of its own, which fixes their order; C++ leaves the order
    // open inside an argument list. The two absent options get separate buffers, so none is passed
    // twice.
    const ByteBuffer username = lower("anna");
    const ByteBuffer password = lower("passwort1");
    const ByteBuffer device = lower("Testgerät");
    const ByteBuffer platform = lower("linux");
    const ByteBuffer none1 = FfiConverterOptionString::lower(linked(), std::nullopt);
    const ByteBuffer none2 = FfiConverterOptionString::lower(linked(), std::nullopt);
    return linked().ops().fficlient_auth_login(fresh.clonePointer(), username, password, device,
                                               platform, none1, none2, status);
  });
  EXPECT_EQ(auth.user.name.isEmpty(), false);
}

TEST_F(WithServer, FailedPairingIsADeclaredError) {
  REQUIRE_CORE_ENTRY(fn_redeem_pairing);
  // The pairing exchange is HTTPS only; the plain test server cannot complete it.
  const QString host = QStringLiteral("127.0.0.1:%1").arg(server->port());
  try {
    redeemPairing(host, QString(64, u'a'), "BEl2ZXJ5LWtleQ", "Testgerät", "linux");
    FAIL() << "pairing over plain HTTP succeeded";
  } catch (const FfiApiError& error) {
    EXPECT_EQ(error.kind(), FfiApiError::Kind::Network) << error.what();
    // Only the prefix is fixed; the rest of the text is left open and printed if the check fails.
    EXPECT_TRUE(error.detail().startsWith(QStringLiteral("Netzwerkfehler: "))) << error.what();
  }
}

// The core hands over only valid UTF-8 and the app ends the process on anything else, so no
// server text may arrive as invalid UTF-8: each of these must come back as a value or an
// FfiApiError, never as bytes that end the process.
TEST_F(WithServer, ServerBytesThatAreNotUtf8NeverReachTheApp) {
  auto client = signedIn();
  // JSON text is UTF-8 and could not carry these bytes directly; Base64 turns them into plain
  // ASCII for the fault description.
  const auto base64 = [](const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
  };
  // 0xFF and 0xFE never occur in UTF-8. The space after \xfe is needed: a hex escape takes in
  // every hex digit that follows, and B is one.
  const std::string badName =
      "{\"success\":true,\"data\":{\"user\":{\"id\":1,\"name\":\"A\xff\xfe B\"},"
      "\"permissions\":{}}}";
  // 0xC3 opens a two-byte character whose second byte must lie between 0x80 and 0xBF; 0x28 is a
  // plain '(' and breaks it off.
  const std::string badError = "{\"success\":false,\"error\":\"kaputt \xc3\x28\"}";
  const std::vector<nlohmann::json> faults = {
      {{"kind", "raw"}, {"status", 200}, {"body_b64", base64(badName)}},
      {{"kind", "status"}, {"status", 422}, {"body_b64", base64("\xff\xfe kein JSON")}},
      {{"kind", "status"}, {"status", 403}, {"body_b64", base64(badError)}},
      {{"kind", "status"}, {"status", 400}, {"body_b64", base64(badError)}},
  };
  for (const nlohmann::json& fault : faults) {
    server->script_fault("me", fault);
    try {
      const FfiMe me = client->me();
      EXPECT_FALSE(me.user.name.isEmpty());
    } catch (const FfiApiError& error) {
      EXPECT_FALSE(error.detail().isEmpty());
    }
    // Taken back before the next one is scripted, so a round cannot be answered by the fault of
    // the round before.
    server->clear_faults();
  }
}

// A hostile server's raw bytes: a redirect whose Location, a status text and an error body that
// are not UTF-8 come back through the bindings as FfiApiError texts, and the process lives.
TEST(LinkedCoreHostile, DownloadErrorsFromBytesThatAreNotUtf8) {
  REQUIRE_CORE_ENTRY(fficlient_save_attachment);
  // The lengths have to match the bytes, or a broken transfer would be tested instead: the JSON
  // body counts 19 with 0xFF and 0xFE as one each, the last body counts 4.
  const std::vector<std::string> replies = {
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\xff\xfe\x80\r\n"
      "Content-Length: 0\r\n\r\n",
      "HTTP/1.1 302 Gefunden \xff\r\nLocation: \xff\xfe://x/\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 403 Verboten \xff\xfe\r\nContent-Type: application/json\r\n"
      "Content-Length: 19\r\n\r\n{\"error\":\"nein \xff\xfe\"}",
      "HTTP/1.1 418 \xc3\x28\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n"
      "\xff\xfe\x80\x81",
  };
  const QString dir = QDir::tempPath() + QStringLiteral("/varnel-hostile-%1").arg(getpid());
  for (const std::string& reply : replies) {
    // One server for each reply, gone at the end of the round. The client is declared after it and
    // is therefore destroyed first.
    varnel::testing::RawServer server([&](int fd, const std::atomic<bool>& done) {
      varnel::testing::RawServer::read_request(fd, done);
      varnel::testing::RawServer::write_all(fd, reply);
    });
    const auto client =
        FfiClient::withToken(QString::fromStdString(server.base_url()), QStringLiteral("tok"));
    try {
      client->saveAttachment(QStringLiteral("files/a.pdf"), std::nullopt, std::nullopt, dir);
      // ADD_FAILURE notes the failure and goes on; FAIL would return, leaving the remaining
      // replies untried and the directory in place.
      ADD_FAILURE() << "a hostile reply was saved";
    } catch (const FfiApiError& error) {
      EXPECT_FALSE(error.detail().isEmpty());
      EXPECT_FALSE(error.detail().toUtf8().isEmpty());
    }
  }
  QDir(dir).removeRecursively();
}

// Records what a WsBridge reports, from whichever thread.
struct BridgeLog {
  // Guards events and offMainThread, because add() runs on the socket thread while the test's
  // thread waits or looks.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> events;
  // Cleared by an event on the main thread and never set again, so one such event in the whole run
  // is enough. It also stays true when nothing arrives; the waits for named events show that some
  // did.
  bool offMainThread = true;
  std::thread::id mainThread = std::this_thread::get_id();

  void add(std::string event) {
    std::lock_guard guard(lock);
    if (std::this_thread::get_id() == mainThread) offMainThread = false;
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // The predicate is tested before the first wait, so an event that came earlier is found at once.
  // Events are never removed, so a second wait for the same text succeeds on the old entry. After
  // 15 seconds the answer is false.
  bool waitFor(const std::string& event) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(15), [&] {
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
  bool has(const std::string& event) {
    std::lock_guard guard(lock);
    return std::find(events.begin(), events.end(), event) != events.end();
  }
};

TEST_F(WithServer, LiveSocketEventsReachTheBridgeOnTheSocketThread) {
  REQUIRE_CORE_ENTRY(ctor_ffiwebsocket_new);
  REQUIRE_CORE_ENTRY(ffiwebsocket_start);
  auto client = signedIn();
  // Declared before the bridge and the socket and so destroyed after them; the closures hold it by
  // reference.
  BridgeLog log;
  auto bridge = std::make_shared<WsBridge>();
  // The closures are set before start(), since from then on the socket thread may call them.
  bridge->onConnectedChange = [&](bool up) { log.add(up ? "up" : "down"); };
  bridge->onSessionChange = [&](int64_t id) { log.add("session " + std::to_string(id)); };
  bridge->onMessageReceived = [&](int64_t id, const FfiMessage& message) {
    log.add("message " + std::to_string(id) + " " + message.body.value_or("").toStdString());
  };

  // The table is shared by the whole process, so the size is compared with the one before and not
  // with zero.
  const size_t handlesBefore = HandleMap::shared().size();
  FfiWebSocket socket(QString::fromStdString(server->relay_url()), *client->token());
  socket.start(bridge);
  ASSERT_TRUE(log.waitFor("up"));
  // The server's own count is awaited as well as the bridge's "up", so that the push below finds a
  // subscriber.
  ASSERT_TRUE(server->wait_for_subscribers(1));
  server->push_customer_message(104, "Hallo aus dem Test");
  EXPECT_TRUE(log.waitFor("message 104 Hallo aus dem Test"));
  server->push_event("support:queued", {{"session_id", 102}});
  EXPECT_TRUE(log.waitFor("session 102"));

  socket.stop();
  EXPECT_TRUE(log.has("down"));  // before stop returned
  // The handle taken for the bridge is gone again once stop() has returned; one left behind would
  // show here.
  EXPECT_EQ(HandleMap::shared().size(), handlesBefore);
  // Read without the lock, which relies on no event arriving after stop() has returned.
  EXPECT_TRUE(log.offMainThread);
}

}  // namespace
}  // namespace varnel::app::bindings::testing
