// Replies shaped like the server's decode to the expected records; bad input never crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "models/agent.h"
#include "models/assistant.h"
#include "models/department.h"
#include "models/kb.h"
#include "models/pairing.h"
#include "models/push.h"
#include "models/session.h"
#include "models/theme.h"
#include "net/reply_reading.h"
#include "net/responses.h"
#include "read_helpers.h"

namespace varnel::models {
namespace {

using namespace net::responses;

// Decodes stored server replies and compares them with expected records, then feeds malformed and
// deeply nested text to the same readers. A fixture's text passes through fixture_text,
// fixture_data and read_fixture: loaded from the directory in VARNEL_MODEL_FIXTURES, parsed,
// reduced to its "data" member and read into a record. A second route reads the whole envelope
// through FastDocument and must arrive at equal records. The bad-input tests need no files and
// build their text in place.
std::string fixture_text(const std::string& name) {
  std::ifstream file(std::string(VARNEL_MODEL_FIXTURES) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The "data" member of a fixture's reply envelope.
json::Value fixture_data(const std::string& name) {
  // A parse failure is recorded without stopping the test. A default Value is returned instead, so
  // read_fixture may add a second failure for the same file.
  auto value = json::parse(fixture_text(name));
  EXPECT_TRUE(value) << name << ": " << (value ? "" : value.error());
  return value ? (*value)["data"] : json::Value();
}

// EXPECT is used because the ASSERT macros return without a value and so cannot compile in a
// function that returns T. After a fault the caller gets T{}, which means T must be
// default-constructible and the caller's own comparisons still run.
template <class T>
T read_fixture(const std::string& name) {
  auto record = json::read<T>(fixture_data(name));
  EXPECT_TRUE(record) << name << ": " << (record ? "" : record.error());
  return record ? *record : T{};
}

TEST(Fixtures, SessionList) {
  auto list = read_fixture<SessionListResponse>("session_list.json");
  EXPECT_EQ(list.queue_count, 1);
  // This has to be fatal, since the lines below index elements 0 to 2.
  ASSERT_EQ(list.sessions.size(), 3u);
  const auto& first = list.sessions[0];
  EXPECT_EQ(first.id, 101);
  EXPECT_EQ(first.status, SessionStatus::Active);
  EXPECT_EQ(first.customer_info,
            (CustomerInfo{"Anna Berger", "anna.berger@example.org", std::nullopt}));
  EXPECT_EQ(first.display_name(), "Anna Berger");
  const auto& queued = list.sessions[1];
  EXPECT_EQ(queued.id, 102);
  EXPECT_EQ(queued.status, SessionStatus::Queue);
  EXPECT_EQ(queued.last_message, "Hallo, ist jemand da?");
  EXPECT_EQ(queued.unread_count, 2);
  EXPECT_EQ(queued.department_id, 3);
  // Neither name source gave this session any text, so display_name falls back to its fixed
  // placeholder.
  EXPECT_EQ(queued.display_name(), "Anonym");
  EXPECT_EQ(list.sessions[2].customer_name, "evil");
  EXPECT_EQ(list.sessions[2].status, SessionStatus::Bot);
}

TEST(Fixtures, SessionWithMessagesAndAttachment) {
  auto reply = read_fixture<GetSessionResponse>("session_detail.json");
  EXPECT_EQ(reply.session.id, 101);
  // has_more is optional, so this comparison also demands that the field be present: an unset
  // value does not equal false.
  EXPECT_EQ(reply.has_more, false);
  ASSERT_EQ(reply.messages.size(), 3u);
  EXPECT_TRUE(reply.messages[0].attachments.empty());
  EXPECT_EQ(reply.messages[0].sender_type, MessageSender::Customer);
  const Message& image = reply.messages[1];
  EXPECT_EQ(image.message_type, MessageType::Image);
  EXPECT_EQ(image.body, "");
  ASSERT_EQ(image.attachments.size(), 1u);
  // The expected attachment is filled by position, so reordering the members of Attachment would
  // shift these values. Comparing the whole record also catches a field that is read into the
  // wrong member.
  EXPECT_EQ(image.attachments[0],
            (Attachment{77, "3f2a9c1e.png", "Testseite.png", "uploads/support/2026/12/3f2a9c1e.png",
                        48213, "image/png",
                        "https://support.example.org/uploads/support/2026/12/3f2a9c1e.png"}));
  const Message& note = reply.messages[2];
  EXPECT_EQ(note.session_id, 101);
  EXPECT_EQ(note.sender_id, 7);
  EXPECT_EQ(note.message_type, MessageType::Note);
  EXPECT_EQ(note.body, "Treiber prüfen");
}

TEST(Fixtures, KnowledgeBasePageAndCategoryTree) {
  auto page = read_fixture<KBListResponse>("kb_page.json");
  EXPECT_EQ(page.total, 27);
  // The totals come from the reply and are not derived from the articles listed. They fit two
  // articles a page: 27 / 2 = 13.5, rounded up to 14.
  EXPECT_EQ(page.pages, 14);
  ASSERT_EQ(page.articles.size(), 2u);
  EXPECT_EQ(page.articles[0].tags, (std::vector<std::string>{"drucker", "hardware", "tinte"}));
  EXPECT_EQ(page.articles[0].views_count, 1532);
  EXPECT_EQ(page.articles[0].helpful_no, 3);
  EXPECT_EQ(page.articles[0].relevance, std::nullopt);
  EXPECT_EQ(page.articles[1].id, 12);
  EXPECT_EQ(page.articles[1].tags, (std::vector<std::string>{"intern", "eskalation"}));
  EXPECT_EQ(page.articles[1].visibility, KBVisibility::AgentOnly);
  // Exact comparison works for this floating-point value because the literal and the decoded text
  // round to the same number.
  EXPECT_EQ(page.articles[1].relevance, 0.42);

  auto tree = read_fixture<KBCategoriesResponse>("kb_categories.json");
  ASSERT_EQ(tree.categories.size(), 2u);
  const auto& hardware = tree.categories[0];
  // This checks that the optional list is present, not that it has elements; at(0) below throws if
  // it is empty.
  ASSERT_TRUE(hardware.children);
  const auto& printer = hardware.children->at(0);
  EXPECT_EQ(printer.parent_id, 1);
  ASSERT_TRUE(printer.children);
  // The leaf has a present but empty child list, while the second top-level category has none set.
  // The two states are distinct and must stay so after decoding.
  EXPECT_EQ(printer.children->at(0), (KBCategory{9, "Tinte", 4, std::vector<KBCategory>{}}));
  EXPECT_EQ(tree.categories[1].children, std::nullopt);
}

TEST(Fixtures, DepartmentsWithMembers) {
  auto list = read_fixture<DepartmentsListResponse>("departments.json");
  ASSERT_EQ(list.departments.size(), 3u);
  EXPECT_EQ(list.departments[0], (Department{2, "Technik", "Technischer Support", true, 1, true}));
  // The positions are id, name, description, is_active, sort_order and auto_assign. An unset
  // auto_assign stays apart from the false of is_active.
  EXPECT_EQ(list.departments[1], (Department{3, "Vertrieb", std::nullopt, false, 2, std::nullopt}));
  EXPECT_EQ(list.departments[2],
            (Department{4, "Buchhaltung", std::nullopt, true, std::nullopt, std::nullopt}));

  auto members = read_fixture<DepartmentMembersResponse>("department_members.json");
  EXPECT_EQ(members.members.size(), 2u);
  EXPECT_EQ(members.members[1].email, std::nullopt);
  ASSERT_EQ(members.all_agents.size(), 3u);
  EXPECT_EQ(members.all_agents[2], (DepartmentMember{9, "Paul", std::nullopt}));
}

TEST(Fixtures, ThemeAndPushConfig) {
  auto theme = read_fixture<ThemeConfig>("theme.json");
  EXPECT_EQ(theme.theme_name, "Nordlicht");
  EXPECT_EQ(theme.brand, (ThemeBrand{"Beispiel GmbH", "Kundendienst"}));
  ASSERT_TRUE(theme.colors);
  EXPECT_EQ(theme.colors->light, (ThemePalette{"#1E6FD9", "#1553A6", "#F2A900"}));
  // The palettes are read independently: the dark one lacks its third colour and does not inherit
  // #F2A900 from the light one.
  EXPECT_EQ(theme.colors->dark, (ThemePalette{"#5AA2FF", "#3B7FD6", std::nullopt}));

  auto push = read_fixture<PushConfig>("push_config.json");
  EXPECT_TRUE(push.enabled);
  EXPECT_EQ(push.relay_url, "wss://relay.example.org/support");
  EXPECT_EQ(push.topics,
            (std::vector<std::string>{"session.queued", "session.assigned", "message.new"}));
}

// Replies like these are read without building a tree (the tree is the fallback for what that
// reader declines), to the same records.
TEST(Fixtures, ReadWithoutTheTree) {
  // The tag carries the record type as an ordinary argument, so one lambda serves them all. A
  // failed ASSERT returns from the lambda alone, and the remaining fixtures are still checked.
  auto check = [](auto tag, const std::string& name) {
    using T = typename decltype(tag)::type;
    SCOPED_TRACE(name);
    std::string text = fixture_text(name);
    // Reserving adds capacity without changing the size, so the text itself stays the same. It has
    // to come before parse, as growing the string may move its buffer.
    text.reserve(text.size() + json::kFastReadPadding);
    json::FastDocument doc;
    T record{};
    // Both steps must succeed outright. If a declined reply went on to the tree here, the
    // comparison below would pass without having tested the fast route.
    ASSERT_TRUE(doc.parse(text, true));
    ASSERT_TRUE(net::read_fast_envelope(doc, record));
    // The tree route supplies the reference, from a separate load of the file, so a difference
    // points to one of the two readers and not to a hand-written expectation.
    EXPECT_EQ(record, read_fixture<T>(name));
  };
  check(std::type_identity<SessionListResponse>{}, "session_list.json");
  check(std::type_identity<GetSessionResponse>{}, "session_detail.json");
  check(std::type_identity<KBListResponse>{}, "kb_page.json");
  check(std::type_identity<KBCategoriesResponse>{}, "kb_categories.json");
  check(std::type_identity<DepartmentsListResponse>{}, "departments.json");
  check(std::type_identity<DepartmentMembersResponse>{}, "department_members.json");
  check(std::type_identity<ThemeConfig>{}, "theme.json");
  check(std::type_identity<PushConfig>{}, "push_config.json");
}

// Every reader, given bad text, yields its fault and no record.
template <class... Records>
void expect_every_reader_fails(const std::string& text, const std::string& fault) {
  // The ASSERT leaves just this lambda, so the fold below goes on to the next record type after a
  // failure.
  auto check = [&](auto tag) {
    using T = typename decltype(tag)::type;
    auto result = json::read_text<T>(text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), fault) << text;
  };
  (check(std::type_identity<Records>{}), ...);
}

TEST(BadInput, EveryReaderReportsTextFaults) {
  struct Case {
    std::string text;
    std::string fault;
  };
  // Columns count from 1. The truncated object has nine characters, so its end is reported at
  // column 9. In the first escape case the string opens at column 8, the escape fills 9 to 14, and
  // the closing quote at 15 stands where a second escape was due. The 129th bracket is refused, so
  // 128 levels are allowed. A run of braces fails at column 2, before depth matters.
  const Case cases[] = {
      {R"({"id": 1,)", "EOF while parsing an object at line 1 column 9"},
      {R"({"id": "\uD83D"})", "unexpected end of hex escape at line 1 column 15"},
      {R"({"id": "\uDE00"})", "lone leading surrogate in hex escape at line 1 column 14"},
      {"{\"id\": \"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
      {std::string(10000, '[') + std::string(10000, ']'),
       "recursion limit exceeded at line 1 column 129"},
      {std::string(5000, '{'), "key must be a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    // The same fault is expected for different records because errors in the text outrank errors
    // of shape. The nested brackets, for example, must report the recursion limit and not a wrong
    // element type.
    expect_every_reader_fails<SupportSession, Message, GetSessionResponse, SessionListResponse,
                              KBArticle, KBCategory, KBCategoriesResponse, AgentUser, MeResponse,
                              AuthToken, StatusResponse, Department, DepartmentMembersResponse,
                              CannedResponse, PushConfig, AIResponse, PairRedeemResponse,
                              ThemeConfig, UploadFinalizeResponse, SaveIdResponse>(c.text, c.fault);
  }
}

TEST(BadInput, DeepCategoryTreeWithinTheLimitReads) {
  // 60 nested categories use 120 levels of JSON nesting: within the reader's limit.
  std::string text;
  // A round opens one object and one array, which makes 120 levels; the leaf object adds one more,
  // still under the 128 that the text reader accepts.
  for (int i = 0; i < 60; ++i) text += R"({"id": 1, "name": "c", "children": [)";
  text += R"({"id": 2, "name": "leaf"})";
  for (int i = 0; i < 60; ++i) text += "]}";
  auto tree = json::read_text<KBCategory>(text);
  ASSERT_TRUE(tree) << tree.error();
  const KBCategory* node = &*tree;
  int depth = 0;
  // Both conditions matter: the leaf has no child list at all, and front() on an empty list would
  // be undefined. The pointer refers into the tree, which must outlive the walk.
  while (node->children && !node->children->empty()) {
    node = &node->children->front();
    ++depth;
  }
  EXPECT_EQ(depth, 60);
  EXPECT_EQ(node->name, "leaf");
}

}  // namespace
}  // namespace varnel::models
