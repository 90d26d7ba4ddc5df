// The server client object through its exported entries, against the fake support server.
#include "ffi/client_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client_test_support.h"
#include "ffi/object_cell.h"
#include "net/api_client.h"
#include "net/retry_pacing.h"
#include "testing/fake_server_suite.h"

namespace {

using namespace varnel::testing;
using varnel::ffi::FfiClient;
using Json = nlohmann::json;

// Case numbers of the declared errors, as error_case returns them. They are part of the serialised
// form: kUnauthorized appears on the wire as 0,0,0,3.
constexpr std::int32_t kLoginFailed = 1;
constexpr std::int32_t kTwoFactor = 2;
constexpr std::int32_t kUnauthorized = 3;
constexpr std::int32_t kNetwork = 9;

// Wraps the exported entries so that a test sees returned bytes and an Outcome in place of raw
// buffers and a status. Arguments are lowered here in the same form a foreign caller would send.
class ClientObjectTest : public varnel::testing::FakeServerSuite {
 protected:
  static FakeServer& server() { return *server_; }

  // A client signed in as anna.
  static ClientRef signed_in() {
    return ClientRef(client_with_token(server().base_url(), server().issue_token("anna")));
  }

  // A client whose request retries do not wait, made in C++ and then used through the entries.
  static ClientRef without_retry_waits(std::optional<std::string> token) {
    // The pacing must be passed in when the client is made. With sleep doing nothing and random
    // fixed at 0, a request that keeps failing runs through its retries at once and in a
    // repeatable way.
    auto pacing = std::make_shared<varnel::net::RetryPacing>();
    pacing->sleep = [](std::chrono::milliseconds) {};
    pacing->random = [] { return 0u; };
    auto api = varnel::net::ApiClient::with_token(server().base_url(), std::move(token), pacing);
    // Builds the object cell directly, since the exported constructors used elsewhere in these
    // tests take no pacing. The ClientRef takes over the new reference.
    return ClientRef(varnel::ffi::new_object<VarnelFfiClient, FfiClient>(std::move(api)));
  }

  // Returns the token still serialised as an optional text, so that no token, {0}, stays distinct
  // from an empty one, {1, 0, 0, 0, 0}. The code is checked with EXPECT because ASSERT can be used
  // only in functions returning void.
  static Bytes token_of(const ClientRef& client) {
    auto [bytes, outcome] = call_buffer(
        [&](CallStatus* s) { return varnel_core_fn_method_fficlient_token(client.ref(), s); });
    EXPECT_EQ(outcome.code, 0);
    return bytes;
  }

  // A nullopt removes the token, whereas an empty string is stored as a token that is present but
  // empty.
  static Outcome set_token(const ClientRef& client, const std::optional<std::string>& token) {
    return call_void([&](CallStatus* s) {
      varnel_core_fn_method_fficlient_set_token(client.ref(), to_buffer(optional_text(token)), s);
    });
  }

  // User, password and code vary between tests; the other arguments are fixed, and the last
  // optional is sent as absent.
  static std::pair<Bytes, Outcome> login(const ClientRef& client, const std::string& user,
                                         const std::string& password,
                                         const std::optional<std::string>& code = std::nullopt) {
    return call_buffer([&](CallStatus* s) {
      return varnel_core_fn_method_fficlient_auth_login(
          client.ref(), to_buffer(user), to_buffer(password), to_buffer(std::string("Testgerät")),
          to_buffer(std::string("linux")), to_buffer(optional_text(code)),
          to_buffer(optional_text(std::nullopt)), s);
    });
  }
};

// Reads the count through get(), which adds no reference. The tests expect 1 once their calls are
// done: a higher count would mean that an entry kept the reference it was handed.
std::int64_t reference_count(const ClientRef& client) {
  return varnel::ffi::reference_count<FfiClient>(client.get());
}

TEST_F(ClientObjectTest, TokenAndBaseUrlAccessors) {
  // Two extra slashes are appended so that the base URL check below shows both being trimmed.
  ClientRef fresh(new_client(server().base_url() + "//"));
  EXPECT_EQ(token_of(fresh), Bytes{0});
  auto [url, outcome] = call_buffer(
      [&](CallStatus* s) { return varnel_core_fn_method_fficlient_base_url(fresh.ref(), s); });
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(text_of(url), server().base_url());

  ClientRef with(client_with_token(server().base_url(), "abc"));
  EXPECT_EQ(token_of(with), optional_text("abc"));
  EXPECT_EQ(set_token(with, std::nullopt).code, 0);
  EXPECT_EQ(token_of(with), Bytes{0});
  // Setting an empty text must not be confused with clearing: the tag stays 1 and the length is 0.
  EXPECT_EQ(set_token(with, "").code, 0);
  EXPECT_EQ(token_of(with), (Bytes{1, 0, 0, 0, 0}));

  // The same distinction has to hold when the empty token arrives through the constructor.
  ClientRef empty(client_with_token(server().base_url(), ""));
  EXPECT_EQ(token_of(empty), (Bytes{1, 0, 0, 0, 0}));
  EXPECT_EQ(reference_count(empty), 1);
}

TEST_F(ClientObjectTest, SignInStoresTheTokenAndFailuresLeaveItInPlace) {
  // Starts with a recognisable token, because a client without one could not show whether a
  // refused sign-in had wiped it.
  ClientRef client(client_with_token(server().base_url(), "vorher"));

  // Refused sign-ins: wrong password, and a second step the agent still owes.
  for (auto [user, password, expected] :
       {std::tuple{"anna", "falsch", kLoginFailed}, std::tuple{"bernd", "passwort2", kTwoFactor}}) {
    // No code is sent, so the second account is refused for its missing second step even though
    // the server got as far as accepting the password.
    auto [bytes, outcome] = login(client, user, password);
    EXPECT_EQ(outcome.code, 1) << user;
    EXPECT_EQ(error_case(outcome), expected) << user;
    EXPECT_EQ(token_of(client), optional_text("vorher")) << user;
  }

  auto [auth, outcome] = login(client, "anna", "passwort1");
  ASSERT_EQ(outcome.code, 0) << outcome.error_text();
  // The token is the first field of the sign-in result, so one string read is enough to compare it
  // with what the client stored.
  auto reader = reader_of(auth);
  const std::string issued = reader.read_string();
  EXPECT_EQ(token_of(client), optional_text(issued));

  // The very next request goes out with the new token.
  auto [me, me_outcome] = call_buffer(
      [&](CallStatus* s) { return varnel_core_fn_method_fficlient_me(client.ref(), s); });
  EXPECT_EQ(me_outcome.code, 0);
  // Checks the header the server received, which proves that requests use the stored token and
  // that the sign-in did more than return it.
  EXPECT_EQ(server().requests_for("me").back().header("Authorization"), "Bearer " + issued);
  EXPECT_EQ(reference_count(client), 1);
}

TEST_F(ClientObjectTest, LogoutAlwaysRemovesTheToken) {
  auto client = signed_in();
  auto token = token_of(client);
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_logout(client.ref(), s);
            }).code,
            0);
  // A lone 0 byte is the absent optional: the token is gone, not merely empty.
  EXPECT_EQ(token_of(client), Bytes{0});
  auto logged = server().requests_for("auth_logout");
  ASSERT_EQ(logged.size(), 1u);
  // The request carries an empty JSON object as its body even though the method takes no
  // arguments.
  EXPECT_EQ(logged[0].body, "{}");

  // A sign-out the server never answers still leaves no token.
  auto unreachable = without_retry_waits(server().issue_token("anna"));
  server().script_fault("auth_logout", {{"kind", "drop"}, {"times", -1}});
  Outcome failed = call_void(
      [&](CallStatus* s) { varnel_core_fn_method_fficlient_logout(unreachable.ref(), s); });
  EXPECT_EQ(failed.code, 1);
  // The failure is still reported as a network error although the token is removed; a caller must
  // not read the error as still being signed in.
  EXPECT_EQ(error_case(failed), kNetwork);
  EXPECT_EQ(token_of(unreachable), Bytes{0});
  EXPECT_EQ(reference_count(unreachable), 1);
}

TEST_F(ClientObjectTest, DeclaredErrorArrivesSerialisedWithTheZeroResult) {
  // Made without a token, so the request for a session is refused as unauthorised.
  ClientRef anonymous(new_client(server().base_url()));
  auto [bytes, outcome] = call_buffer([&](CallStatus* s) {
    return varnel_core_fn_method_fficlient_get_session(anonymous.ref(), 104, s);
  });
  const std::string detail = "Sitzung abgelaufen. Bitte erneut anmelden.";
  // Case 3, then the length of the text. The text is 42 bytes long, so the length fits into the
  // last of its four bytes.
  Bytes expected = {0, 0, 0, 3, 0, 0, 0, static_cast<std::uint8_t>(detail.size())};
  expected.insert(expected.end(), detail.begin(), detail.end());
  EXPECT_EQ(outcome.code, 1);
  // Comparing the whole buffer also catches stray bytes after the text, which reading the case
  // number alone would miss.
  EXPECT_EQ(outcome.error, expected);
  EXPECT_EQ(error_case(outcome), kUnauthorized);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(reference_count(anonymous), 1);
}

TEST_F(ClientObjectTest, UnreadableArgumentsFailBeforeAnyRequest) {
  auto client = signed_in();
  // A bool crosses as an int8 that must be 0 or 1; the 2 is rejected rather than treated as true.
  Outcome bad_bool = call_void(
      [&](CallStatus* s) { varnel_core_fn_method_fficlient_kb_vote(client.ref(), 11, 2, s); });
  EXPECT_EQ(bad_bool.code, 2);
  EXPECT_EQ(bad_bool.error_text(), "Failed to convert arg 'helpful': unexpected byte for Boolean");

  // The first two texts are fine and the third promises two bytes but holds one, which shows that
  // a late argument can still stop the call.
  Outcome short_text = call_void([&](CallStatus* s) {
    varnel_core_fn_method_fficlient_push_register(
        client.ref(), to_buffer(std::string("push")), to_buffer(std::string("linux")),
        to_buffer(Bytes{1, 0, 0, 0, 2, 'A'}), to_buffer(Bytes{0}), s);
  });
  EXPECT_EQ(short_text.code, 2);
  EXPECT_EQ(short_text.error_text(),
            "Failed to convert arg 'device_name': not enough bytes remaining in buffer (1 < 2)");

  // Lifting has to be finished before the request is built. Otherwise the server could have acted
  // on a call that the caller sees as failed.
  EXPECT_TRUE(server().requests_for("kb_vote").empty());
  EXPECT_TRUE(server().requests_for("push_register").empty());
  EXPECT_EQ(reference_count(client), 1);
}

// One method of each argument shape of the boundary; results read where they carry data.
TEST_F(ClientObjectTest, EveryArgumentShapeReachesTheServer) {
  // One client serves the whole test, so the reference count at the end covers every call made
  // here.
  auto client = signed_in();

  // none -> buffer
  auto [me, me_outcome] = call_buffer(
      [&](CallStatus* s) { return varnel_core_fn_method_fficlient_me(client.ref(), s); });
  ASSERT_EQ(me_outcome.code, 0);
  // Reads only the leading int64, the id of the signed-in user; the rest of the record is left
  // unread.
  EXPECT_EQ(reader_of(me).read_i64(), 1);

  // none -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_push_badge_reset(client.ref(), s);
            }).code,
            0);

  // int64 -> buffer: the session record comes first
  auto [session, session_outcome] = call_buffer([&](CallStatus* s) {
    return varnel_core_fn_method_fficlient_get_session(client.ref(), 104, s);
  });
  ASSERT_EQ(session_outcome.code, 0);
  EXPECT_EQ(reader_of(session).read_i64(), 104);

  // int64 -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_assign_to_me(client.ref(), 102, s);
            }).code,
            0);

  // int64, int64 -> buffer
  auto [polled, polled_outcome] = call_buffer([&](CallStatus* s) {
    return varnel_core_fn_method_fficlient_poll_messages(client.ref(), 104, 0, s);
  });
  ASSERT_EQ(polled_outcome.code, 0);
  // A serialised list starts with its four-byte count, so a value above 0 means that messages came
  // back.
  EXPECT_GT(reader_of(polled).read_i32(), 0);

  // int64, int64 -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_transfer(client.ref(), 104, 2, s);
            }).code,
            0);

  // int64, bool -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_kb_vote(client.ref(), 11, 1, s);
            }).code,
            0);

  // int64, list -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              // The list bytes are a count of 2 followed by the int64 values 1 and 2, eight bytes
              // each. The recorded request body is compared with [1, 2] at the end.
              varnel_core_fn_method_fficlient_save_department_members(
                  client.ref(), 2,
                  to_buffer(Bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}), s);
            }).code,
            0);

  // int64, two texts -> buffer
  auto [sent, sent_outcome] = call_buffer([&](CallStatus* s) {
    return varnel_core_fn_method_fficlient_send_agent_message(
        client.ref(), 104, to_buffer(std::string("Grüße")), to_buffer(std::string("text")), s);
  });
  ASSERT_EQ(sent_outcome.code, 0);
  auto sent_reader = reader_of(sent);
  // Skips the first int64 of the message; the session id and then the sender text follow it, so
  // the order of these reads matters.
  sent_reader.read_i64();
  EXPECT_EQ(sent_reader.read_i64(), 104);
  EXPECT_EQ(sent_reader.read_string(), "agent");

  // int64, four texts -> int64
  CallStatus canned_status = fresh_status();
  // Returns the number directly instead of a buffer, so the status is handled by hand rather than
  // through call_buffer.
  const std::int64_t canned = varnel_core_fn_method_fficlient_save_canned(
      client.ref(), 0, to_buffer(std::string("/dank")), to_buffer(std::string("Dank")),
      to_buffer(std::string("Vielen Dank!")), to_buffer(std::string("Allgemein")), &canned_status);
  EXPECT_EQ(canned_status.code, 0);
  EXPECT_GE(canned, 1001);

  // int64, two texts, bool, int64, bool -> int64
  CallStatus department_status = fresh_status();
  // The numbers 1, 3, 0 after the texts are a bool, an int64 and a bool. Their order carries the
  // meaning, since the compiler would accept them swapped.
  const std::int64_t department = varnel_core_fn_method_fficlient_save_department(
      client.ref(), 0, to_buffer(std::string("Technik")), to_buffer(std::string("")), 1, 3, 0,
      &department_status);
  EXPECT_EQ(department_status.code, 0);
  EXPECT_GE(department, 1001);

  // three int64, two texts -> buffer: articles, then total, page, per page, pages
  auto [listed, listed_outcome] = call_buffer([&](CallStatus* s) {
    return varnel_core_fn_method_fficlient_kb_list(
        client.ref(), 1, 20, 0, to_buffer(std::string("")), to_buffer(std::string("")), s);
  });
  ASSERT_EQ(listed_outcome.code, 0);
  // The article list comes first in the result, so its count can be read without going through the
  // page figures behind it.
  EXPECT_GT(reader_of(listed).read_i32(), 0);

  // text, int64 -> buffer
  auto [sessions, sessions_outcome] = call_buffer([&](CallStatus* s) {
    return varnel_core_fn_method_fficlient_session_list(client.ref(),
                                                        to_buffer(std::string("queue")), 0, s);
  });
  ASSERT_EQ(sessions_outcome.code, 0);
  EXPECT_GT(reader_of(sessions).read_i32(), 0);

  // two texts, two optional texts -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_push_register(
                  client.ref(), to_buffer(std::string("neu")), to_buffer(std::string("linux")),
                  to_buffer(optional_text("Arbeitsplatz")), to_buffer(optional_text(std::nullopt)),
                  s);
            }).code,
            0);

  // three texts -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              // Continues from the registration above: "neu" is replaced by "neuer", and the
              // unregister call below then removes "neuer". The three calls have to stay in this
              // order.
              varnel_core_fn_method_fficlient_push_update(
                  client.ref(), to_buffer(std::string("neu")), to_buffer(std::string("neuer")),
                  to_buffer(std::string("linux")), s);
            }).code,
            0);

  // one text -> none
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_push_unregister(client.ref(),
                                                              to_buffer(std::string("neuer")), s);
            }).code,
            0);

  // The request is inspected after all the calls, so back() picks the latest registration the
  // server recorded.
  const auto register_body = server().requests_for("push_register").back().json_body();
  EXPECT_EQ(register_body["device_name"], "Arbeitsplatz");
  // An absent optional is left out of the JSON body entirely and is not sent as null.
  EXPECT_FALSE(register_body.contains("push_env"));
  const auto members_body = server().requests_for("save_department_members").back().json_body();
  // Confirms that the hand-written list bytes arrived as the numbers 1 and 2, in the same order.
  EXPECT_EQ(members_body["user_ids"], Json::array({1, 2}));
  EXPECT_EQ(reference_count(client), 1);
}

TEST_F(ClientObjectTest, PresenceTextsMapBothWays) {
  auto client = signed_in();
  // Reads the status back through the entry, so that the loop can check the setting and the
  // reading direction against one expected value.
  auto status_get = [&] {
    auto [bytes, outcome] = call_buffer(
        [&](CallStatus* s) { return varnel_core_fn_method_fficlient_status_get(client.ref(), s); });
    EXPECT_EQ(outcome.code, 0);
    return text_of(bytes);
  };
  // Pairs of the text passed in and the text expected on the server. Matching is case-sensitive:
  // "away" is kept, while "Away" and the empty text both become "offline" without an error.
  for (const auto& mapping : {std::pair{"away", "away"}, std::pair{"Away", "offline"},
                              std::pair{"online", "online"}, std::pair{"", "offline"}}) {
    const std::string sent = mapping.first;
    const std::string stored = mapping.second;
    EXPECT_EQ(call_void([&](CallStatus* s) {
                varnel_core_fn_method_fficlient_status_set(client.ref(),
                                                           to_buffer(std::string(sent)), s);
              }).code,
              0);
    // The recorded body already holds the mapped value, so the mapping happens in the client
    // before the request leaves.
    EXPECT_EQ(server().requests_for("status_set").back().json_body()["status"], stored) << sent;
    EXPECT_EQ(status_get(), stored) << sent;
  }

  // Tests the reading direction alone: the server answers with a text the client does not know,
  // and that also turns into "offline".
  server().script_fault("status_get",
                        {{"kind", "envelope"}, {"success", true}, {"data", {{"status", "busy"}}}});
  EXPECT_EQ(status_get(), "offline");
}

TEST_F(ClientObjectTest, StatisticsCountTheSessionsOfTheFullList) {
  // Two sessions are "bot", one is "queue", one "active" and one "closed". The closed one must not
  // appear in any of the three figures.
  const Json sessions = Json::array({{{"id", 1}, {"status", "bot"}},
                                     {{"id", 2}, {"status", "bot"}},
                                     {{"id", 3}, {"status", "queue"}},
                                     {{"id", 4}, {"status", "active"}},
                                     {{"id", 5}, {"status", "closed"}}});
  struct Case {
    Json data;
    std::int64_t queued;
  };
  auto client = signed_in();
  // The server's queue_count wins whenever it is present. Without it the single queued session is
  // counted, giving 1; with 7 the result is 7; with 0 it is 0, so presence decides and not whether
  // the value is non-zero.
  for (const auto& [data, queued] :
       {Case{{{"sessions", sessions}}, 1}, Case{{{"sessions", sessions}, {"queue_count", 7}}, 7},
        Case{{{"sessions", sessions}, {"queue_count", 0}}, 0}}) {
    server().script_fault("session_list",
                          {{"kind", "envelope"}, {"success", true}, {"data", data}});
    auto [bytes, outcome] = call_buffer(
        [&](CallStatus* s) { return varnel_core_fn_method_fficlient_stats_all(client.ref(), s); });
    ASSERT_EQ(outcome.code, 0);
    auto reader = reader_of(bytes);
    // The figures arrive in the order bot, queued, active. For the first case that is 2, 1, 1.
    EXPECT_EQ(reader.read_i64(), 2);
    EXPECT_EQ(reader.read_i64(), queued);
    EXPECT_EQ(reader.read_i64(), 1);
    reader.finish();
  }
  // The statistics come from an ordinary session_list request, so its query is checked to ask for
  // every list type and for department 0.
  const auto query = server().requests_for("session_list").back().target;
  EXPECT_NE(query.find("list_type=all"), std::string::npos);
  EXPECT_NE(query.find("department_id=0"), std::string::npos);
}

TEST_F(ClientObjectTest, BadgeResetIgnoresTheDataButReportsFailures) {
  auto client = signed_in();
  // The data is an object with a field the method has no use for; the call must still succeed,
  // since only the success flag matters here.
  server().script_fault("push_badge_reset",
                        {{"kind", "envelope"}, {"success", true}, {"data", {{"was", "egal"}}}});
  EXPECT_EQ(call_void([&](CallStatus* s) {
              varnel_core_fn_method_fficlient_push_badge_reset(client.ref(), s);
            }).code,
            0);
  // A 403 answer must not be swallowed along with the ignored data: it comes back as a declared
  // error, code 1 with case 4.
  server().script_fault("push_badge_reset", {{"kind", "status"}, {"status", 403}});
  Outcome refused = call_void(
      [&](CallStatus* s) { varnel_core_fn_method_fficlient_push_badge_reset(client.ref(), s); });
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(error_case(refused), 4);
}

}  // namespace
