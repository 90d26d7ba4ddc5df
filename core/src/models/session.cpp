// Readers of the chat session records and the session's display name.
#include "models/session.h"

namespace varnel::models {

using namespace json;

// The switch has no default label, so a compiler that checks enum switches can point out a new
// enumerator without a text. A value outside the named cases also ends at the last return.
std::string_view as_text(SessionStatus status) {
  switch (status) {
    case SessionStatus::Bot:
      return "bot";
    case SessionStatus::Queue:
      return "queue";
    case SessionStatus::Active:
      return "active";
    case SessionStatus::Closed:
      return "closed";
    case SessionStatus::Unknown:
      break;
  }
  return "unknown";
}

// An empty string counts as missing at both levels: customer_name "" with a customer_info name of
// "Ada" gives "Ada". A name made of one space is not empty and is returned as it stands.
std::string SupportSession::display_name() const {
  if (customer_name && !customer_name->empty()) return *customer_name;
  if (customer_info && customer_info->name && !customer_info->name->empty()) {
    return *customer_info->name;
  }
  return "Anonym";
}

template <class V>
bool read_into(const V& value, SessionStatus& out, std::string& fault) {
  // The list carries texts without their enumerators, in declaration order from Bot to Closed, and
  // has no entry for Unknown. A new status has to be added to the enum, to as_text and here, with
  // the order kept.
  return read_enum(value, out, fault, {"bot", "queue", "active", "closed"});
}

template <class V>
bool read_into(const V& value, CustomerInfo& out, std::string& fault) {
  using R = CustomerInfo;
  // The table pairs each JSON key with the member it fills. It is built at compile time and holds
  // no state between calls.
  static constexpr auto kFields = std::tuple{
      field<DisplayOpt>("name", &R::name),
      field<DisplayOpt>("email", &R::email),
      field<DisplayOpt>("phone", &R::phone),
  };
  return read_record(value, out, fault, "CustomerInfo", kFields);
}

template <class V>
bool read_into(const V& value, SupportSession& out, std::string& fault) {
  using R = SupportSession;
  // Only "id" is a required field. Numbers use the Flex readers and customer texts the Display
  // readers, so choose the reader kind by the field's neighbours when adding one. An extra key
  // after the member, as for last_message, is a second accepted name.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      field<FlexI64Opt>("customer_id", &R::customer_id),
      field<DisplayOpt>("customer_name", &R::customer_name),
      field<DisplayOpt>("customer_email", &R::customer_email),
      field<DisplayOpt>("customer_phone", &R::customer_phone),
      field<RecordOpt<CustomerInfo>>("customer_info", &R::customer_info),
      field<Enum<SessionStatus>>("status", &R::status),
      field<FlexI64Opt>("assigned_agent_id", &R::assigned_agent_id),
      field<TextOpt>("assigned_agent_name", &R::assigned_agent_name),
      field<FlexI64Opt>("department_id", &R::department_id),
      field<DisplayOpt>("last_message", &R::last_message, "last_message_body"),
      field<TextOpt>("last_message_at", &R::last_message_at),
      field<FlexI64Opt>("unread_count", &R::unread_count),
      field<TextOpt>("created_at", &R::created_at),
  };
  return read_record(value, out, fault, "SupportSession", kFields);
}

template <class V>
bool read_into(const V& value, GetSessionResponse& out, std::string& fault) {
  using R = GetSessionResponse;
  // A reply must carry its session, while the message list and has_more may be absent.
  static constexpr auto kFields = std::tuple{
      required_field<Record<SupportSession>>("session", &R::session),
      field<List<Record<Message>>>("messages", &R::messages),
      field<FlexBoolOpt>("has_more", &R::has_more),
  };
  return read_record(value, out, fault, "GetSessionResponse", kFields);
}

template <class V>
bool read_into(const V& value, SessionListResponse& out, std::string& fault) {
  using R = SessionListResponse;
  static constexpr auto kFields = std::tuple{
      field<List<Record<SupportSession>>>("sessions", &R::sessions),
      field<FlexI64Opt>("queue_count", &R::queue_count),
  };
  return read_record(value, out, fault, "SessionListResponse", kFields);
}

// The header only declares the read_into templates, so their bodies are visible in this source
// file alone. Each record with a reader above has its line here, and a new record needs one too.
VARNEL_JSON_READERS(SessionStatus)
VARNEL_JSON_READERS(CustomerInfo)
VARNEL_JSON_READERS(SupportSession)
VARNEL_JSON_READERS(GetSessionResponse)
VARNEL_JSON_READERS(SessionListResponse)

}  // namespace varnel::models
