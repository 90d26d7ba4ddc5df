// Readers of the agent, sign-in and presence records.
#include "models/agent.h"

namespace varnel::models {

using namespace json;

// No default label, so a compiler that checks switches over enums can point at an enumerator added
// without a text. Unknown breaks out to the final return, which also serves a value that matches
// no enumerator. The views refer to string literals and stay valid for the whole run.
std::string_view as_text(AgentStatus status) {
  switch (status) {
    case AgentStatus::Online:
      return "online";
    case AgentStatus::Away:
      return "away";
    case AgentStatus::Offline:
      return "offline";
    case AgentStatus::Unknown:
      break;
  }
  return "unknown";
}

template <class V>
bool read_into(const V& value, AgentStatus& out, std::string& fault) {
  // The list holds texts without their enumerators, so keep it in step with AgentStatus and
  // as_text in both spelling and order. Unknown is left out: "unknown" is a text that as_text
  // writes, not one listed here for reading.
  return read_enum(value, out, fault, {"online", "away", "offline"});
}

template <class V>
bool read_into(const V& value, AgentUser& out, std::string& fault) {
  using R = AgentUser;
  // Each row ties a JSON key to the member that receives it. The table is a compile-time constant
  // shared by all calls of one instantiation, and it holds only member pointers, never a
  // particular record.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<Text>("name", &R::name),
      field<TextOpt>("email", &R::email),
      field<TextOpt>("display_name", &R::display_name),
  };
  return read_record(value, out, fault, "AgentUser", kFields);
}

template <class V>
bool read_into(const V& value, AgentPermissions& out, std::string& fault) {
  using R = AgentPermissions;
  // None of the six rows is required, and the members start as false, so a permission missing from
  // the reply is one not granted.
  static constexpr auto kFields = std::tuple{
      field<FlexBool>("chat", &R::chat),
      field<FlexBool>("assign", &R::assign),
      field<FlexBool>("manage_chat", &R::manage_chat),
      field<FlexBool>("kb_view", &R::kb_view),
      field<FlexBool>("kb_edit", &R::kb_edit),
      field<FlexBool>("kb_manage", &R::kb_manage),
  };
  return read_record(value, out, fault, "AgentPermissions", kFields);
}

template <class V>
bool read_into(const V& value, AgentTokenInfo& out, std::string& fault) {
  using R = AgentTokenInfo;
  // last_used_at is the one row not required and the one optional member, so a token without a
  // last use can still be told from one with an empty text.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<Text>("device_name", &R::device_name),
      required_field<Text>("platform", &R::platform),
      field<TextOpt>("last_used_at", &R::last_used_at),
      required_field<Text>("expires_at", &R::expires_at),
      required_field<Text>("created_at", &R::created_at),
  };
  return read_record(value, out, fault, "AgentTokenInfo", kFields);
}

template <class V>
bool read_into(const V& value, AuthToken& out, std::string& fault) {
  using R = AuthToken;
  // The user row nests the AgentUser record, so a change to that record's rows also changes what a
  // sign-in reply must contain.
  static constexpr auto kFields = std::tuple{
      required_field<Text>("token", &R::token),
      required_field<Text>("expires_at", &R::expires_at),
      field<FlexI64Opt>("token_id", &R::token_id),
      required_field<Record<AgentUser>>("user", &R::user),
  };
  return read_record(value, out, fault, "AuthToken", kFields);
}

template <class V>
bool read_into(const V& value, MeResponse& out, std::string& fault) {
  using R = MeResponse;
  // Only the user is required. A fresh MeResponse already carries permissions with every flag
  // false, which is what a reply without that object amounts to.
  static constexpr auto kFields = std::tuple{
      required_field<Record<AgentUser>>("user", &R::user),
      field<Record<AgentPermissions>>("permissions", &R::permissions),
  };
  return read_record(value, out, fault, "MeResponse", kFields);
}

template <class V>
bool read_into(const V& value, StatusResponse& out, std::string& fault) {
  using R = StatusResponse;
  static constexpr auto kFields = std::tuple{
      field<Enum<AgentStatus>>("status", &R::status),
  };
  return read_record(value, out, fault, "StatusResponse", kFields);
}

// The reader templates are declared in the header but defined in this .cpp, so other translation
// units depend on instantiations made here. A new record needs its own line, placed after its
// reader.
VARNEL_JSON_READERS(AgentStatus)
VARNEL_JSON_READERS(AgentUser)
VARNEL_JSON_READERS(AgentPermissions)
VARNEL_JSON_READERS(AgentTokenInfo)
VARNEL_JSON_READERS(AuthToken)
VARNEL_JSON_READERS(MeResponse)
VARNEL_JSON_READERS(StatusResponse)

}  // namespace varnel::models
