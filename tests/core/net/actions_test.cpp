/*
 * Calls the client's action methods against a fake server and checks both directions: the request
 * that went out, byte for byte, and the value read from the reply. The first test drives a table
 * of rows through one client and one server, so the rows share the server's state and their order
 * counts. Reads of the starting data come before the calls that change it, and the sign-out comes
 * last because it ends the token the other rows use. The second test scripts the server's replies
 * instead, to show which reply shapes are accepted and how query values are encoded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "net/api_client.h"
#include "net_test_support.h"
#include "testing/fake_server_suite.h"

namespace varnel::net {
namespace {

using testing::FakeServer;

// Turns a result without a value into text, so that a failing row prints the client's error
// message next to the expected "ok".
std::string ok(const ApiResult<void>& r) {
  return r ? "ok" : "error: " + r.error().display();
}

// Calls d on a success only, so the describing lambdas can use the value without a check. An error
// becomes "error: ..." with its display text, which matches no expected reply in the table and
// shows the cause in the test output.
template <class T, class Describe>
std::string describe(const ApiResult<T>& r, Describe d) {
  return r ? d(*r) : "error: " + r.error().display();
}

// Joins the ids in the order of the records, so a comparison checks the order too. Records 102 and
// 103 give "102,103", and an empty list gives an empty text.
std::string ids(const auto& records) {
  std::string out;
  for (const auto& r : records) out += (out.empty() ? "" : ",") + std::to_string(r.id);
  return out;
}

// One action: what the method is called with, what the server must have received, and what
// the client must have read from the reply.
struct ActionRow {
  std::string action;
  // The parameter is a const ApiClient, so the generic lambdas in the table compile only against
  // const methods.
  std::function<std::string(const ApiClient&)> call;
  std::string method;
  std::string query;  // after "&area=frontend"
  std::string body;   // exact bytes; empty for none
  std::string reply;  // the decoded reply, described
  // The two members with defaults stand last, so a row names them only where it differs, as the
  // push and theme rows do.
  std::string module = "support-external";
  // False for an action that must go out without the Authorization header although the client
  // holds a token.
  bool bearer = true;
};

class Actions : public varnel::testing::FakeServerSuite {
 protected:
  test::RecordedPacing probe_;
};

TEST_F(Actions, EachActionSendsItsExactRequestAndReadsItsReply) {
  const std::string token = server_->issue_token("anna");
  // A second token for the same login. The auth_tokens row counts both, giving "2 tokens", and the
  // auth_revoke row after it revokes this one, so the token the client itself uses stays valid for
  // the rows that follow.
  const auto second = server_->control_post("/__control/token", {{"login", "anna"}});
  const std::int64_t second_id = second["token_id"].get<std::int64_t>();
  const auto client = ApiClient::with_token(server_->base_url(), token, probe_.pacing);
  // Deliberately unsorted: the expected body has [2,1], so the ids must go out in the order given.
  // The row after it passes no members and expects an empty array, not a missing key.
  const std::int64_t members[] = {2, 1};

  // Bodies are compared as bytes, so their keys are written in alphabetical order. Rows run from
  // top to bottom: list_canned expects 22 before delete_canned removes it, and push_update and
  // push_unregister work on tokens from the push rows before them. In push_register an optional
  // argument of nullopt leaves its key out, while an empty text is sent: the second row has
  // "push_env":"" and the first has neither push_env nor device_name.
  const std::vector<ActionRow> rows = {
      {"session_list",
       [](auto& c) {
         // The -1 marks a missing count, which would otherwise look the same as an empty queue.
         return describe(c.session_list("queue", 0), [](auto& r) {
           return ids(r.sessions) + " queue=" + std::to_string(r.queue_count.value_or(-1));
         });
       },
       "GET", "&list_type=queue&department_id=0", "", "102,103 queue=2"},
      {"session_list",
       [](auto& c) {
         // The brackets make an empty list visible as "[]". A negative department id is sent
         // unchanged.
         return describe(c.session_list("mine", -1),
                         [](auto& r) { return "[" + ids(r.sessions) + "]"; });
       },
       "GET", "&list_type=mine&department_id=-1", "", "[]"},
      {"get_session",
       [](auto& c) {
         return describe(c.get_session(104), [](auto& r) {
           return std::to_string(r.session.id) + " messages=" + std::to_string(r.messages.size());
         });
       },
       "POST", "", R"({"session_id":104})", "104 messages=4"},
      {"poll_messages",
       [](auto& c) {
         // With after_id 0 the poll returns the same four messages that get_session counted. The
         // row stands before send_agent_message, which would add to them.
         return describe(c.poll_messages(104, 0),
                         [](auto& r) { return std::to_string(r.size()) + " messages"; });
       },
       "POST", "", R"({"after_id":0,"session_id":104})", "4 messages"},
      {"send_agent_message",
       [](auto& c) {
         // The spaces around " Hallo " must survive both ways, in the request and in the message
         // read back.
         return describe(c.send_agent_message(104, " Hallo ", "note"), [](auto& m) {
           return m.body.value_or("?") + "|" + std::string(models::as_text(m.message_type));
         });
       },
       "POST", "", R"({"body":" Hallo ","message_type":"note","session_id":104})", " Hallo |note"},
      {"assign_to_me", [](auto& c) { return ok(c.assign_to_me(102)); }, "POST", "",
       R"({"session_id":102})", "ok"},
      {"transfer", [](auto& c) { return ok(c.transfer(102, 2)); }, "POST", "",
       R"({"agent_id":2,"session_id":102})", "ok"},
      {"close_session", [](auto& c) { return ok(c.close_session(102)); }, "POST", "",
       R"({"session_id":102})", "ok"},
      {"customer_history",
       [](auto& c) {
         // The reply describes the customer and the other session: 504 is the customer id, 106 the
         // session, and the 104 asked for is not listed.
         return describe(c.customer_history(104), [](auto& r) {
           return std::to_string(r.customer_id.value_or(0)) + ":" + ids(r.sessions);
         });
       },
       "POST", "", R"({"session_id":104})", "504:106"},
      {"list_agents",
       [](auto& c) { return describe(c.list_agents(), [](auto& r) { return ids(r); }); }, "GET", "",
       "", "1,2,3,4,5,6"},
      {"ai_suggest",
       [](auto& c) {
         // This row and the next use the same description, so each also proves that the other
         // field is unset: "suggestion" here, "- summary" there.
         return describe(c.ai_suggest(104), [](auto& r) {
           return std::string(r.suggestion ? "suggestion" : "-") + (r.summary ? " summary" : "");
         });
       },
       "POST", "", R"({"session_id":104})", "suggestion"},
      {"ai_summarize",
       [](auto& c) {
         return describe(c.ai_summarize(104), [](auto& r) {
           return std::string(r.suggestion ? "suggestion" : "-") + (r.summary ? " summary" : "");
         });
       },
       "POST", "", R"({"session_id":104})", "- summary"},
      {"kb_articles",
       [](auto& c) { return describe(c.kb_articles(104), [](auto& r) { return ids(r); }); }, "POST",
       "", R"({"session_id":104})", "11"},
      {"kb_search",
       [](auto& c) { return describe(c.kb_search("Passwort", 5), [](auto& r) { return ids(r); }); },
       "POST", "", R"({"limit":5,"q":"Passwort"})", "11"},
      {"kb_list",
       [](auto& c) {
         // Empty status and search texts are left out of the body, while a category id of 0 is
         // sent.
         return describe(c.kb_list(1, 20, 0, "", ""), [](auto& r) {
           return ids(r.articles) + " total=" + std::to_string(r.total);
         });
       },
       "POST", "", R"({"category_id":0,"page":1,"per_page":20})", "11,12,13,14 total=4"},
      {"kb_list",
       [](auto& c) {
         // A search of one space is not empty, so it is sent, and untrimmed. The category and
         // status narrow the four articles to two.
         return describe(c.kb_list(1, 20, 1, "published", " "), [](auto& r) {
           return ids(r.articles) + " total=" + std::to_string(r.total);
         });
       },
       "POST", "", R"({"category_id":1,"page":1,"per_page":20,"search":" ","status":"published"})",
       "11,13 total=2"},
      {"kb_get",
       [](auto& c) {
         return describe(c.kb_get(11),
                         [](auto& r) { return std::to_string(r.id) + " " + r.title; });
       },
       "POST", "", R"({"id":11})", "11 Passwort zur\u00fccksetzen"},
      {"kb_categories",
       [](auto& c) { return describe(c.kb_categories(), [](auto& r) { return ids(r); }); }, "GET",
       "", "", "1,2"},
      {"kb_vote", [](auto& c) { return ok(c.kb_vote(11, true)); }, "POST", "",
       R"({"helpful":true,"id":11})", "ok"},
      {"kb_increment_views", [](auto& c) { return ok(c.kb_increment_views(11)); }, "POST", "",
       R"({"id":11})", "ok"},
      {"list_canned",
       [](auto& c) { return describe(c.list_canned(), [](auto& r) { return ids(r); }); }, "GET", "",
       "", "22,21"},  // sorted by shortcut
      {"save_canned",
       [](auto& c) {
         // Id 0 asks for a new record. The server picks the number, so the row only requires one
         // above 22, the highest id listed before. Unlike the filters of kb_list, the empty
         // category is sent.
         return describe(c.save_canned(0, "/neu", "Neu", "Text", ""),
                         [](auto id) { return id > 22 ? "new id" : std::to_string(id); });
       },
       "POST", "", R"({"body":"Text","category":"","id":0,"shortcut":"/neu","title":"Neu"})",
       "new id"},
      {"delete_canned", [](auto& c) { return ok(c.delete_canned(22)); }, "POST", "", R"({"id":22})",
       "ok"},
      {"list_departments",
       [](auto& c) { return describe(c.list_departments(), [](auto& r) { return ids(r); }); },
       "GET", "", "", "1,2"},
      {"save_department",
       [](auto& c) {
         // The two flags travel as numbers: is_active true becomes 1 and auto_assign false becomes
         // 0. The kb_vote row differs, as its flag goes out as a JSON true.
         return describe(c.save_department(0, "Technik", "", true, 3, false),
                         [](auto id) { return id > 2 ? "new id" : std::to_string(id); });
       },
       "POST", "",
       R"({"auto_assign":0,"description":"","id":0,"is_active":1,"name":"Technik","sort_order":3})",
       "new id"},
      {"delete_department", [](auto& c) { return ok(c.delete_department(2)); }, "POST", "",
       R"({"id":2})", "ok"},
      {"list_department_members",
       [](auto& c) {
         // One reply carries two lists, the members of the department and the agents to choose
         // from, and both are checked.
         return describe(c.list_department_members(1),
                         [](auto& r) { return ids(r.members) + " of " + ids(r.all_agents); });
       },
       "POST", "", R"({"id":1})", "1,2 of 1,2,3,4,5,6"},
      {"save_department_members",
       [&members](auto& c) { return ok(c.save_department_members(1, members)); }, "POST", "",
       R"({"id":1,"user_ids":[2,1]})", "ok"},
      {"save_department_members", [](auto& c) { return ok(c.save_department_members(1, {})); },
       "POST", "", R"({"id":1,"user_ids":[]})", "ok"},
      {"auth_tokens",
       [](auto& c) {
         // Must run before auth_revoke, which takes one of the two tokens away.
         return describe(c.auth_tokens(),
                         [](auto& r) { return std::to_string(r.size()) + " tokens"; });
       },
       "GET", "", "", "2 tokens"},
      {"auth_revoke", [second_id](auto& c) { return ok(c.auth_revoke(second_id)); }, "POST", "",
       R"({"token_id":)" + std::to_string(second_id) + "}", "ok"},
      {"me",
       [](auto& c) {
         // The suffix " manage" appears only when the permission was read as true.
         return describe(c.me(), [](auto& r) {
           return r.user.name + (r.permissions.manage_chat ? " manage" : "");
         });
       },
       "GET", "", "", "Anna Alt manage"},
      {"status_set", [](auto& c) { return ok(c.status_set(models::AgentStatus::Away)); }, "POST",
       "", R"({"status":"away"})", "ok"},
      {"status_get",
       [](auto& c) {
         // Reads back what the status_set row before it stored, so the two must stay together. The
         // row after this one shows that Unknown is sent as "offline".
         return describe(c.status_get(), [](auto s) { return std::to_string(int(s)); });
       },
       "GET", "", "", std::to_string(int(models::AgentStatus::Away))},
      {"status_set", [](auto& c) { return ok(c.status_set(models::AgentStatus::Unknown)); }, "POST",
       "", R"({"status":"offline"})", "ok"},
      {"theme",
       [](auto& c) {
         return describe(c.theme(), [](auto& r) { return r.theme_name.value_or("?"); });
       },
       "GET", "", "", "varnel", "support-external", false},
      {"push_config",
       [](auto& c) {
         return describe(c.push_config(), [](auto& r) {
           return std::string(r.enabled ? "enabled" : "off") + " " + r.product.value_or("?");
         });
       },
       "GET", "", "", "enabled support"},
      {"push_register",
       [](auto& c) { return ok(c.push_register("tok-1", "linux", std::nullopt, std::nullopt)); },
       "POST", "", R"({"app_id":"support","push_platform":"linux","push_token":"tok-1"})", "ok",
       "push_service"},
      {"push_register",
       [](auto& c) { return ok(c.push_register("tok-2", "linux", "Arbeitsplatz", "")); }, "POST",
       "",
       R"({"app_id":"support","device_name":"Arbeitsplatz","push_env":"","push_platform":"linux","push_token":"tok-2"})",
       "ok", "push_service"},
      {"push_update", [](auto& c) { return ok(c.push_update("tok-1", "tok-3", "linux")); }, "POST",
       "", R"({"new_push_token":"tok-3","old_push_token":"tok-1","push_platform":"linux"})", "ok",
       "push_service"},
      {"push_unregister", [](auto& c) { return ok(c.push_unregister("tok-3")); }, "POST", "",
       R"({"push_token":"tok-3"})", "ok", "push_service"},
      {"push_badge_reset", [](auto& c) { return ok(c.push_badge_reset()); }, "POST", "", "", "ok",
       "push_service"},
      {"auth_logout", [](auto& c) { return ok(c.auth_logout()); }, "POST", "", "{}", "ok"},
  };

  for (const auto& row : rows) {
    // Several actions have more than one row, so the body and query are added to tell them apart
    // in a failure.
    SCOPED_TRACE(row.action + " " + row.body + row.query);
    // Empties the log so that it holds this row's request alone.
    server_->clear_requests();
    EXPECT_EQ(row.call(client), row.reply);
    const auto log = server_->requests();
    // Stops the test here if the count is wrong, since log[0] is read next. It also shows that the
    // call was not repeated.
    ASSERT_EQ(log.size(), 1u);
    const auto& got = log[0];
    EXPECT_EQ(got.method, row.method);
    // Compares the whole target, so an extra, missing or reordered parameter fails the row.
    EXPECT_EQ(got.target,
              "/api.php?mod=" + row.module + "/" + row.action + "&area=frontend" + row.query);
    EXPECT_EQ(got.body, row.body);
    EXPECT_EQ(got.header("Authorization"),
              row.bearer ? std::optional("Bearer " + token) : std::nullopt);
    // The header depends on the body and not on the method: push_badge_reset is a POST with no
    // body and has none, while auth_logout posts "{}" and has it.
    EXPECT_EQ(got.header("Content-Type"),
              row.body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
    EXPECT_EQ(got.header("User-Agent"), std::nullopt);
    EXPECT_EQ(got.header("Accept"), std::nullopt);
  }
  // After the sign-out the token is no longer accepted.
  EXPECT_EQ(client.me().error(), ApiError(ApiError::Unauthorized{}));
}

TEST_F(Actions, RepliesAreReadByTheActionsRules) {
  const auto client =
      ApiClient::with_token(server_->base_url(), server_->issue_token(), probe_.pacing);
  // Takes the envelope by value and adds the two keys the server needs to script it, so the
  // callers write only what the client gets to see.
  auto answer = [&](const std::string& action, nlohmann::json envelope) {
    envelope["action"] = action;
    envelope["kind"] = "envelope";
    server_->script_fault(action, envelope);
  };
  // Scripts one kb_get reply and reads it back. The id asked for is 1 in each call, so an id such
  // as 5 in the result can only come from the scripted reply.
  auto article = [&](nlohmann::json data) {
    answer("kb_get", {{"success", true}, {"data", data}});
    return describe(client.kb_get(1), [](auto& r) { return std::to_string(r.id) + " " + r.title; });
  };
  // The article may be nested under "article" or lie flat in the data. A nested value that is not
  // an object, here null or a text, is passed over and the flat fields are read.
  EXPECT_EQ(article({{"article", {{"id", 5}, {"title", "A"}}}}), "5 A");
  EXPECT_EQ(article({{"id", 6}, {"title", "B"}}), "6 B");
  EXPECT_EQ(article({{"article", nullptr}, {"id", 7}, {"title", "C"}}), "7 C");
  EXPECT_EQ(article({{"article", "text"}, {"id", 8}, {"title", "D"}}), "8 D");
  // With "article" null and no flat fields beside it there is nothing to read, which is a decoding
  // error and not an empty article.
  answer("kb_get", {{"success", true}, {"data", {{"article", nullptr}}}});
  EXPECT_EQ(client.kb_get(1).error().kind(), ApiError::Kind::Decoding);

  // The first message is complete and the second lacks its id. One bad record fails the whole
  // poll, so the good one is not returned on its own.
  answer("poll_messages",
         {{"success", true},
          {"data", {{"messages", {{{"id", 1}, {"session_id", 104}}, {{"session_id", 104}}}}}}});
  const auto polled = client.poll_messages(104, 0);
  ASSERT_FALSE(polled.ok());
  EXPECT_EQ(polled.error().kind(), ApiError::Kind::Decoding);
  // Looks for the part that names the field, as the display text has other words around it.
  EXPECT_NE(polled.error().display().find("missing field `id`"), std::string::npos)
      << polled.error().display();

  // Actions without a result need no "data" in the reply.
  answer("close_session", {{"success", true}});
  EXPECT_TRUE(client.close_session(104).ok());
  // The text "1" counts as success, and the data may have any shape because it is not read.
  answer("assign_to_me", {{"success", "1"}, {"data", "anything"}});
  EXPECT_TRUE(client.assign_to_me(102).ok());

  // Query values are form-encoded after the fixed parameters.
  answer("session_list", {{"success", true}, {"data", {{"sessions", nlohmann::json::array()}}}});
  // Drops the requests made above, so that at(0) below is the session_list call.
  server_->clear_requests();
  EXPECT_TRUE(client.session_list("a b&c=d/\xC3\xA4", 7).ok());
  // Left as they are, the & and = in the value would start a parameter of their own. The last
  // letter is two bytes in UTF-8 and becomes two escapes, %C3%A4.
  EXPECT_EQ(server_->requests().at(0).target,
            "/api.php?mod=support-external/session_list&area=frontend"
            "&list_type=a+b%26c%3Dd%2F%C3%A4&department_id=7");
}

}  // namespace
}  // namespace varnel::net
