// Socket URL scheme, subscribe text and frame reading.
#include "net/ws/ws_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "ws_event_text.h"

namespace varnel::net::ws {
namespace {

// The prefix must match in full, with lower case, both slashes and no leading blank. Then only the
// scheme changes and host, port, path and query stay as they are. Everything else comes back
// unchanged, including URLs that are already socket URLs.
TEST(WsScheme, MapsOnlyExactLowerCaseHttpPrefixes) {
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"https://relay.example.test/socket", "wss://relay.example.test/socket"},
      {"http://127.0.0.1:8080/relay?x=1", "ws://127.0.0.1:8080/relay?x=1"},
      {"HTTPS://relay.example.test/", "HTTPS://relay.example.test/"},
      {"Http://relay.example.test/", "Http://relay.example.test/"},
      {"wss://relay.example.test/", "wss://relay.example.test/"},
      {"ws://relay.example.test/", "ws://relay.example.test/"},
      {"https:/relay", "https:/relay"},
      {" https://relay", " https://relay"},
      {"https://", "wss://"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ws_scheme(c.url), c.expected) << c.url;
}

// The comparison is by text and not by parsed JSON, so member order and the absence of blanks
// count: "topics" comes before "type", and the topics keep this order.
TEST(BuildSubscribe, IsTheExactCompactText) {
  EXPECT_EQ(build_subscribe(),
            R"({"topics":["support:queued","support:assigned","support:transferred",)"
            R"("support:closed","support:message"],"type":"subscribe"})");
}

// A row with a second member name shows the fallback: a topic of 7 is no string, so "event" is
// read, and a "data" that is an array gives way to "payload". When both are objects "data" wins. A
// bad session id or a message without its own id drops the whole event, while a bad agent id only
// leaves that field empty.
TEST(ParseFrame, ReadsEveryAcceptedShapeAndIgnoresTheRest) {
  const std::string message = R"({"id":5,"session_id":42,"sender_type":"customer",)"
                              R"("message_type":"text","body":"Hallo"})";
  // The frame is a std::string because some rows are put together at run time, such as the message
  // row and the one with 100000 opening brackets, which must end as no event like other broken
  // JSON.
  const struct {
    std::string frame;
    const char* expected;  // "" for no event
  } cases[] = {
      // Canonical and alternative member names.
      {R"({"topic":"support:queued","data":{"session_id":42}})", "queued 42"},
      {R"({"event":"support:queued","payload":{"sessionId":42}})", "queued 42"},
      {R"({"topic":7,"event":"support:closed","data":{"session_id":3}})", "closed 3"},
      {R"({"topic":"support:closed","data":[1],"payload":{"session_id":3}})", "closed 3"},
      {R"({"topic":"support:closed","data":{"session_id":3},"payload":{"session_id":4}})",
       "closed 3"},
      // Session ids: tolerant integers of at least 1.
      {R"({"topic":"support:queued","data":{"session_id":"42"}})", "queued 42"},
      {R"({"topic":"support:queued","data":{"session_id":" 9 "}})", "queued 9"},
      {R"({"topic":"support:queued","data":{"session_id":0}})", ""},
      {R"({"topic":"support:queued","data":{"session_id":-4}})", ""},
      {R"({"topic":"support:queued","data":{"session_id":"4a"}})", ""},
      {R"({"topic":"support:queued","data":{"session_id":null}})", ""},
      {R"({"topic":"support:queued","data":{}})", ""},
      {R"({"topic":"support:queued","session_id":42,"data":{}})", ""},
      // Agent ids.
      {R"({"topic":"support:assigned","data":{"session_id":8,"agent_id":"3"}})",
       "assigned 8 agent=3"},
      {R"({"topic":"support:assigned","data":{"session_id":8}})", "assigned 8 agent=-"},
      {R"({"topic":"support:assigned","data":{"session_id":8,"agent_id":"x"}})",
       "assigned 8 agent=-"},
      {R"({"topic":"support:transferred","data":{"session_id":8,"to_agent_id":4}})",
       "transferred 8 from=- to=4"},
      {R"({"topic":"support:transferred","data":{"session_id":8,"from_agent_id":2,)"
       R"("to_agent_id":4}})",
       "transferred 8 from=2 to=4"},
      // Messages.
      {R"({"topic":"support:message","data":{"session_id":42,"message":)" + message + "}}",
       "message 42 id=5 body=Hallo"},
      {R"({"topic":"support:message","data":{"session_id":42}})", ""},
      {R"({"topic":"support:message","data":{"session_id":42,"message":{"body":"x"}}})", ""},
      {R"({"topic":"support:message","data":{"session_id":42,"message":"text"}})", ""},
      // Payloads that are no object, other topics, other texts.
      {R"({"topic":"support:queued","data":[{"session_id":1}]})", ""},
      {R"({"topic":"support:queued","data":"session_id=1"})", ""},
      {R"({"topic":"Support:Queued","data":{"session_id":1}})", ""},
      {R"({"topic":"support:typing","data":{"session_id":1}})", ""},
      {R"({"data":{"session_id":1}})", ""},
      {R"([{"topic":"support:queued","data":{"session_id":1}}])", ""},
      {R"({"topic":"support:queued","data":{"session_id":1})", ""},
      {"not json", ""},
      {std::string(100000, '['), ""},
      {"", ""},
  };
  // A failed row does not end the loop, so one run reports each wrong frame along with its text.
  for (const auto& c : cases) {
    const auto event = parse_frame(c.frame);
    // No event is turned into "" for the comparison. That is unambiguous because describe() starts
    // each of its texts with a word such as "queued" or "closed".
    EXPECT_EQ(event ? describe(*event) : "", c.expected) << c.frame;
  }
}

}  // namespace
}  // namespace varnel::net::ws
