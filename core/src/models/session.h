// Chat session records: SupportSession, CustomerInfo, the session status, session replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"
#include "models/message.h"

namespace varnel::models {

// The first four cases stand in the same order as the text list in the status reader, so
// reordering them means changing that list as well.
enum class SessionStatus { Bot, Queue, Active, Closed, Unknown };

// The case's text ("bot", "queue", "active", "closed", "unknown").
std::string_view as_text(SessionStatus status);

struct CustomerInfo {
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> phone;

  bool operator==(const CustomerInfo&) const = default;
};

// Optional members keep "not given" apart from a real value: an empty unread_count is not the same
// as a count of 0.
struct SupportSession {
  std::int64_t id = 0;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_phone;
  // Second source for display_name, used when customer_name is absent or empty.
  std::optional<CustomerInfo> customer_info;
  // A session that was never filled reports Unknown, for which as_text gives "unknown".
  SessionStatus status = SessionStatus::Unknown;
  std::optional<std::int64_t> assigned_agent_id;
  std::optional<std::string> assigned_agent_name;
  std::optional<std::int64_t> department_id;
  std::optional<std::string> last_message;  // also read from "last_message_body"
  // Kept as text, as is created_at; nothing here turns it into a time value.
  std::optional<std::string> last_message_at;
  std::optional<std::int64_t> unread_count;
  std::optional<std::string> created_at;

  // The customer name, else the customer info's name, else "Anonym" (no trimming).
  std::string display_name() const;

  // Compares all members, so two states of one session that differ only in unread_count are
  // unequal. Compare id to ask whether it is the same session.
  bool operator==(const SupportSession&) const = default;
};

// Reply of get_session.
struct GetSessionResponse {
  SupportSession session;
  // A vector cannot tell a missing list from an empty one.
  std::vector<Message> messages;
  // Has three states. Testing the optional itself asks whether a value is present, not whether it
  // is true.
  std::optional<bool> has_more;

  bool operator==(const GetSessionResponse&) const = default;
};

// Reply of session_list.
struct SessionListResponse {
  std::vector<SupportSession> sessions;
  std::optional<std::int64_t> queue_count;

  bool operator==(const SessionListResponse&) const = default;
};

// Templates on the JSON value type, so one field table per record can serve more than one
// representation of a parsed text. The bodies are in session.cpp.
template <class V>
bool read_into(const V& value, SessionStatus& out, std::string& fault);
template <class V>
bool read_into(const V& value, CustomerInfo& out, std::string& fault);
template <class V>
bool read_into(const V& value, SupportSession& out, std::string& fault);
template <class V>
bool read_into(const V& value, GetSessionResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, SessionListResponse& out, std::string& fault);

}  // namespace varnel::models
