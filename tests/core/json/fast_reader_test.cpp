// The reader without a tree either gives exactly the reference reader's record or declines
// (the text then goes the reference way); these texts are where a reader that passes over
// values unseen, or reads them in text order, would go wrong, and so are replies cut short.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "json/read.h"
#include "models/session.h"
#include "net/api_client.h"
#include "net/reply_reading.h"
#include "net/responses.h"

namespace varnel::json {
namespace {

using models::SessionListResponse;
using models::SupportSession;

std::string nested(int depth) {
  return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

enum class Fast { Reads, Declines };

struct Case {
  const char* name;
  std::string text;
  Fast fast;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class FastReader : public ::testing::TestWithParam<Case> {};

// A session read from the text: without the tree when that reads it, compared with the tree.
TEST_P(FastReader, AgreesWithTheTreeOrDeclines) {
  const Case& c = GetParam();
  FastDocument doc;
  std::optional<SupportSession> quick;
  if (doc.parse(c.text)) quick = read_fast<SupportSession>(doc);
  EXPECT_EQ(quick.has_value(), c.fast == Fast::Reads);
  if (!quick) return;
  const auto tree = parse(c.text);
  ASSERT_TRUE(tree) << tree.error();
  const auto reference = read<SupportSession>(*tree);
  ASSERT_TRUE(reference) << reference.error();
  EXPECT_EQ(*quick, *reference);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FastReader,
    ::testing::Values(
        // What the fast reader reads.
        Case{"plain", R"({"id":7,"status":"queue","customer_name":"Anna"})", Fast::Reads},
        Case{"blanks", " {\n\t\"id\" : 7 , \"x\" : [ ] , \"status\":\"queue\" } \r\n", Fast::Reads},
        Case{"escaped_value", R"({"id":7,"customer_name":"a\"b\\c\u00e9\ud83d\ude00"})",
             Fast::Reads},
        Case{"bidi_controls", "{\"id\":7,\"last_message\":\"\xE2\x80\xAEok\"}", Fast::Reads},
        Case{"unknown_containers_walked",
             R"({"x":{"y":[1,{"z":null},"s",true,-2.5e3]},"id":"17","status":{"active":null}})",
             Fast::Reads},
        Case{"unknown_nesting_at_the_limit", R"({"id":1,"x":)" + nested(127) + "}", Fast::Reads},
        Case{"tolerant_fields_given_containers",
             R"({"id":{"a":[1]},"unread_count":[1,2],"customer_id":{}})", Fast::Reads},
        Case{"negative_zero", R"({"id":-0,"unread_count":-0.0})", Fast::Reads},
        Case{"long_floats",
             R"({"id":44073709552914622338.0,"unread_count":-1.00000000000000000001e3})",
             Fast::Reads},
        Case{"integer_limits", R"({"id":18446744073709551615,"unread_count":-9223372036854775808})",
             Fast::Reads},
        Case{"array_form", R"([5,null,"Bo"])", Fast::Reads},
        Case{"nested_record", R"({"id":1,"customer_info":{"name":"Bo","x":[{}]}})", Fast::Reads},
        // What it leaves to the reference reader, whatever that then makes of it.
        Case{"unknown_array_trailing_comma", R"({"id":1,"x":[1,2,]})", Fast::Declines},
        Case{"unknown_object_missing_colon", R"({"id":1,"x":{"a" 1}})", Fast::Declines},
        Case{"unknown_bad_literal", R"({"id":1,"x":[tru]})", Fast::Declines},
        Case{"unknown_bad_escape", R"({"id":1,"x":"\q"})", Fast::Declines},
        Case{"unknown_lone_surrogate", R"({"id":1,"x":"\ud83d"})", Fast::Declines},
        Case{"unknown_bad_number", R"({"id":1,"x":[01]})", Fast::Declines},
        Case{"unknown_number_out_of_range", R"({"id":1,"x":1e400})", Fast::Declines},
        Case{"unknown_integer_beyond_64_bits", R"({"id":1,"x":123456789012345678901234})",
             Fast::Declines},
        Case{"unknown_nesting_beyond_the_limit", R"({"id":1,"x":)" + nested(128) + "}",
             Fast::Declines},
        Case{"unknown_mismatched_brackets", R"({"id":1,"x":[{"a":1]}]})", Fast::Declines},
        Case{"trailing_document", R"({"id":1} {"id":2})", Fast::Declines},
        Case{"unclosed", R"({"id":1,"x":[1,2)", Fast::Declines},
        Case{"repeated_key", R"({"id":1,"id":2})", Fast::Declines},
        Case{"key_beside_alias", R"({"id":1,"last_message":"a","last_message_body":"b"})",
             Fast::Declines},
        Case{"escaped_key", R"({"i\u0064":5})", Fast::Declines},
        Case{"array_form_too_long",
             R"([1,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
             Fast::Declines},
        Case{"scalar_document", R"("id")", Fast::Declines}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The reply envelope: "data" may stand before "success", which may be any truthy flag; anything
// else is left to the reference reader, which words its errors.
TEST(FastEnvelope, ReadsOnlyASuccessfulEnvelopeOnce) {
  struct Row {
    const char* text;
    bool reads;
  };
  const Row rows[] = {
      {R"({"success":true,"data":{"sessions":[{"id":3}],"queue_count":"2"}})", true},
      {R"({"data":{"sessions":[{"id":3}]},"error":null,"success":"1"})", true},
      {R"({"success":false,"data":{"sessions":[]}})", false},
      {R"({"success":"yes","data":{"sessions":[]}})", false},
      {R"({"success":true})", false},
      {R"({"success":true,"data":{"sessions":[]},"success":true})", false},
      {R"({"success":true,"data":{"sessions":[]},"data":{"sessions":[]}})", false},
      {R"({"success":true,"data":{"sessions":[]},"error":[1,}})", false},
      {R"({"success":true,"data":{"sessions":{}}})", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    FastDocument doc;
    SessionListResponse out;
    const bool read = doc.parse(row.text) && net::read_fast_envelope(doc, out);
    EXPECT_EQ(read, row.reads);
    if (read) {
      ASSERT_EQ(out.sessions.size(), 1u);
      EXPECT_EQ(out.sessions[0].id, 3);
    }
  }
}

// ---- Replies cut short ----

std::string reply_text(const std::string& name) {
  std::ifstream file(std::string(VARNEL_REPLY_FIXTURES) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What the tree makes of a reply: the contract every reading of it must give.
template <class T>
net::ApiResult<T> tree_reading(const std::string& text) {
  auto data = net::parse_envelope(text);
  if (!data) return std::move(data).error();
  return net::read_data<T>(*data);
}

// Every cut of the reply, at every byte: the fast reader declines it (or reads exactly what the
// tree reads, for a cut after the last bracket), and the public entry gives the tree's error.
template <class T>
void read_every_cut(const std::string& reply) {
  // The text stands in a longer buffer, as a cut-off body does: the reader may look into the
  // padding but must not read it as text.
  const std::string buffer = reply + std::string(kFastReadPadding, '}');
  std::size_t refused = 0;
  for (std::size_t size = 0; size <= reply.size(); ++size) {
    SCOPED_TRACE("cut at byte " + std::to_string(size));
    const std::string text = reply.substr(0, size);
    const auto tree = tree_reading<T>(text);
    for (const bool padded : {true, false}) {
      FastDocument doc;
      T record{};
      const std::string_view cut(padded ? buffer.data() : text.data(), size);
      if (doc.parse(cut, padded) && net::read_fast_envelope(doc, record)) {
        ASSERT_TRUE(tree.has_value());
        EXPECT_TRUE(record == *tree);
      }
    }
    const auto read = net::read_envelope<T>(text);
    ASSERT_EQ(read.has_value(), tree.has_value());
    if (!tree) {
      ++refused;
      EXPECT_TRUE(read.error() == tree.error()) << read.error().display();
      EXPECT_EQ(tree.error().kind(), net::ApiError::Kind::Decoding);
    }
  }
  // The whole reply reads; every cut of it but the one before a final line end does not.
  EXPECT_TRUE(tree_reading<T>(reply).has_value());
  EXPECT_GE(refused, reply.size() - 1);
}

struct ReplyCase {
  const char* name;
  const char* file;
  std::function<void(const std::string&)> read_cuts;
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
  *out << c.name;
}

class CutReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CutReply, IsADecodingErrorAtEveryByte) {
  const std::string reply = reply_text(GetParam().file);
  ASSERT_FALSE(reply.empty()) << GetParam().file;
  GetParam().read_cuts(reply);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CutReply,
    ::testing::Values(
        ReplyCase{"session_list", "session_list.json", read_every_cut<SessionListResponse>},
        ReplyCase{"conversation_with_attachments", "session_detail.json",
                  read_every_cut<models::GetSessionResponse>},
        ReplyCase{"articles", "kb_articles.json",
                  read_every_cut<net::responses::KBArticlesResponse>},
        ReplyCase{"article_page", "kb_page.json", read_every_cut<models::KBListResponse>}),
    [](const ::testing::TestParamInfo<ReplyCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::json
