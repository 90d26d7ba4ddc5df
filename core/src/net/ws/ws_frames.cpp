// The live socket's wire texts.
#include "net/ws/ws_frames.h"

#include "json/decoders.h"
#include "json/read.h"
#include "json/value.h"
#include "models/message.h"

namespace varnel::net::ws {
namespace {

// Converts between the live socket's texts and typed values: a relay URL becomes a socket URL, the
// topic list below becomes the subscribe message, and a received text frame becomes a WsEvent or
// nothing. The functions share no mutable state, so they need no call order. Reading a frame picks
// the topic, then the payload object, then a session id, and only then branches on the topic. A
// topic added to this list also needs a branch in parse_frame, or its frames are dropped.
constexpr const char* kTopics[] = {"support:queued", "support:assigned", "support:transferred",
                                   "support:closed", "support:message"};

// The member named key when it holds a text, else none.
const json::Value* text_member(const json::Value& object, const char* key) {
  const auto it = object.find(key);
  // The pointer refers into object, so it is valid only while that value lives unchanged.
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

// The member named key when it holds an object, else none.
const json::Value* object_member(const json::Value& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The member named key read as a tolerant integer; absent or unreadable gives none.
std::optional<std::int64_t> id_member(const json::Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return json::flex_i64(*it);
}

}  // namespace

std::string ws_scheme(std::string_view relay_url) {
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  if (relay_url.starts_with(kHttps)) {
    return "wss://" + std::string(relay_url.substr(kHttps.size()));
  }
  if (relay_url.starts_with(kHttp)) {
    return "ws://" + std::string(relay_url.substr(kHttp.size()));
  }
  return std::string(relay_url);
}

std::string build_subscribe() {
  // The writer orders members by key and writes no blanks.
  json::Value message = json::Value::object();
  message["topics"] = json::Value::array();
  for (const char* topic : kTopics) message["topics"].push_back(topic);
  message["type"] = "subscribe";
  return message.dump();
}

std::optional<WsEvent> parse_frame(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value& frame = *parsed;

  const json::Value* topic_value = text_member(frame, "topic");
  // Also reached when topic is present but not a text: {"topic":5,"event":"support:closed"} counts
  // as closed.
  if (topic_value == nullptr) topic_value = text_member(frame, "event");
  if (topic_value == nullptr) return std::nullopt;
  const auto& topic = topic_value->get_ref<const std::string&>();

  const json::Value* payload = object_member(frame, "data");
  if (payload == nullptr) payload = object_member(frame, "payload");
  if (payload == nullptr) return std::nullopt;

  auto session_id = id_member(*payload, "session_id");
  // The second spelling is tried only when session_id is absent; one that is present but
  // unreadable drops the frame, even beside a good sessionId.
  if (!session_id && !payload->contains("session_id")) {
    session_id = id_member(*payload, "sessionId");
  }
  if (!session_id || *session_id < 1) return std::nullopt;

  if (topic == "support:queued") return WsEvent::Queued{*session_id};
  if (topic == "support:closed") return WsEvent::Closed{*session_id};
  if (topic == "support:assigned") {
    // A missing or unreadable agent id leaves the field empty and still yields the event, unlike a
    // bad session id.
    return WsEvent::Assigned{*session_id, id_member(*payload, "agent_id")};
  }
  if (topic == "support:transferred") {
    return WsEvent::Transferred{*session_id, id_member(*payload, "from_agent_id"),
                                id_member(*payload, "to_agent_id")};
  }
  if (topic == "support:message") {
    const auto member = payload->find("message");
    if (member == payload->end()) return std::nullopt;
    auto message = json::read<models::Message>(*member);
    if (!message) return std::nullopt;
    return WsEvent::Message{*session_id, std::move(*message)};
  }
  return std::nullopt;
}

}  // namespace varnel::net::ws
