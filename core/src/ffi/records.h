// The interface records in which server data leaves the core, and their writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffi/codec.h"

namespace varnel::models {
struct SupportSession;
struct Message;
struct GetSessionResponse;
struct SessionListResponse;
struct AgentUser;
struct AuthToken;
struct AgentPermissions;
struct MeResponse;
struct AgentTokenInfo;
struct KBArticle;
struct KBCategory;
struct KBListResponse;
struct Department;
struct DepartmentMember;
struct DepartmentMembersResponse;
struct CannedResponse;
struct AIResponse;
struct PushConfig;
struct ThemeConfig;
}  // namespace varnel::models

namespace varnel::ffi {

struct FfiSession {
  std::int64_t id = 0;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_phone;
  std::string display_name;
  std::string status;
  std::optional<std::int64_t> assigned_agent_id;
  std::optional<std::string> assigned_agent_name;
  std::optional<std::int64_t> department_id;
  std::optional<std::string> last_message;
  std::optional<std::string> last_message_at;
  std::int64_t unread_count = 0;
  std::optional<std::string> created_at;

  // Converts the server record: e-mail and phone fall back to the customer info when empty; status
  // as text.
  static FfiSession from(models::SupportSession session);

  bool operator==(const FfiSession&) const = default;
};

struct FfiMessage {
  std::int64_t id = 0;
  std::int64_t session_id = 0;
  std::string sender_type;
  std::optional<std::int64_t> sender_id;
  std::optional<std::string> sender_name;
  std::string message_type;
  std::optional<std::string> body;
  std::optional<std::string> created_at;
  std::optional<std::string> attachment_url;
  std::optional<std::string> attachment_name;
  std::optional<std::int64_t> attachment_size;
  std::optional<std::string> attachment_mime;

  // Converts the server record: kinds as texts; only the first attachment, its name made safe.
  static FfiMessage from(models::Message message);

  bool operator==(const FfiMessage&) const = default;
};

struct FfiGetSession {
  FfiSession session;
  std::vector<FfiMessage> messages;
  bool has_more = false;

  // Converts the server record field by field.
  static FfiGetSession from(models::GetSessionResponse reply);

  bool operator==(const FfiGetSession&) const = default;
};

struct FfiSessionList {
  std::vector<FfiSession> sessions;
  std::int64_t queue_count = 0;

  // Converts the server record field by field.
  static FfiSessionList from(models::SessionListResponse reply);

  bool operator==(const FfiSessionList&) const = default;
};

struct FfiCustomerHistory {
  std::optional<std::int64_t> customer_id;
  std::vector<FfiSession> sessions;

  bool operator==(const FfiCustomerHistory&) const = default;
};

struct FfiStats {
  std::int64_t bot_active = 0;
  std::int64_t queued = 0;
  std::int64_t active = 0;

  bool operator==(const FfiStats&) const = default;
};

struct FfiAgentUser {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> display_name;

  // Converts the server record field by field.
  static FfiAgentUser from(models::AgentUser user);

  bool operator==(const FfiAgentUser&) const = default;
};

struct FfiAuth {
  std::string token;
  std::string expires_at;
  std::optional<std::int64_t> token_id;
  FfiAgentUser user;

  // Converts the server record field by field.
  static FfiAuth from(models::AuthToken auth);

  bool operator==(const FfiAuth&) const = default;
};

struct FfiPermissions {
  bool chat = false;
  bool assign = false;
  bool manage_chat = false;
  bool kb_view = false;
  bool kb_edit = false;
  bool kb_manage = false;

  // Converts the server record field by field.
  static FfiPermissions from(models::AgentPermissions permissions);

  bool operator==(const FfiPermissions&) const = default;
};

struct FfiMe {
  FfiAgentUser user;
  FfiPermissions permissions;

  // Converts the server record field by field.
  static FfiMe from(models::MeResponse reply);

  bool operator==(const FfiMe&) const = default;
};

struct FfiAgentTokenInfo {
  std::int64_t id = 0;
  std::string device_name;
  std::string platform;
  std::optional<std::string> last_used_at;
  std::string expires_at;
  std::string created_at;

  // Converts the server record field by field.
  static FfiAgentTokenInfo from(models::AgentTokenInfo info);

  bool operator==(const FfiAgentTokenInfo&) const = default;
};

struct FfiKbArticle {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> content;
  std::vector<std::string> tags;
  std::optional<std::int64_t> category_id;
  std::string visibility;
  std::int64_t views_count = 0;
  std::int64_t helpful_yes = 0;
  std::int64_t helpful_no = 0;
  std::optional<double> relevance;

  // Converts the server record: visibility as text ("unknown" when absent); counts 0 when absent.
  static FfiKbArticle from(models::KBArticle article);

  bool operator==(const FfiKbArticle&) const = default;
};

struct FfiKbCategory {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> parent_id;
  std::vector<FfiKbCategory> children;

  // Converts the server record: the whole subtree; no children gives an empty list.
  static FfiKbCategory from(models::KBCategory category);

  bool operator==(const FfiKbCategory&) const = default;
};

struct FfiKbList {
  std::vector<FfiKbArticle> articles;
  std::int64_t total = 0;
  std::int64_t page = 0;
  std::int64_t per_page = 0;
  std::int64_t pages = 0;

  // Converts the server record field by field.
  static FfiKbList from(models::KBListResponse reply);

  bool operator==(const FfiKbList&) const = default;
};

struct FfiDepartment {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  bool is_active = true;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> auto_assign;

  // Converts the server record field by field.
  static FfiDepartment from(models::Department department);

  bool operator==(const FfiDepartment&) const = default;
};

struct FfiDepartmentMember {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email;

  // Converts the server record field by field.
  static FfiDepartmentMember from(models::DepartmentMember member);

  bool operator==(const FfiDepartmentMember&) const = default;
};

struct FfiDepartmentMembers {
  std::vector<FfiDepartmentMember> members;
  std::vector<FfiDepartmentMember> all_agents;

  // Converts the server record field by field.
  static FfiDepartmentMembers from(models::DepartmentMembersResponse reply);

  bool operator==(const FfiDepartmentMembers&) const = default;
};

struct FfiCannedResponse {
  std::int64_t id = 0;
  std::string shortcut;
  std::string title;
  std::string body;
  std::optional<std::string> category;

  // Converts the server record field by field.
  static FfiCannedResponse from(models::CannedResponse canned);

  bool operator==(const FfiCannedResponse&) const = default;
};

struct FfiAiResult {
  std::optional<std::string> suggestion;
  std::optional<std::string> summary;
  std::optional<std::int64_t> used_tokens;

  // Converts the server record field by field.
  static FfiAiResult from(models::AIResponse reply);

  bool operator==(const FfiAiResult&) const = default;
};

struct FfiPushConfig {
  bool enabled = false;
  std::optional<std::string> relay_url;
  std::optional<std::string> product;
  std::vector<std::string> topics;

  // Converts the server record: no topics gives an empty list.
  static FfiPushConfig from(models::PushConfig config);

  bool operator==(const FfiPushConfig&) const = default;
};

struct FfiTheme {
  std::optional<std::string> primary;
  std::optional<std::string> primary_dark;
  std::optional<std::string> accent;
  std::optional<std::string> accent_dark;
  std::optional<std::string> brand_name;

  // Converts the server record: light palette colours, dark accent, brand name else theme name.
  static FfiTheme from(models::ThemeConfig theme);

  bool operator==(const FfiTheme&) const = default;
};

// Writes the fields of a record in order.
template <class... Fields>
void write_fields(Writer& w, const Fields&... fields) {
  (Codec<Fields>::write(w, fields), ...);
}

// Declares the writer of a record; the field order is fixed in the definition (records.cpp).
#define VARNEL_FFI_RECORD_WRITER(Record)           \
  template <>                                      \
  struct Codec<Record> {                           \
    static void write(Writer& w, const Record& v); \
  };

VARNEL_FFI_RECORD_WRITER(FfiSession)
VARNEL_FFI_RECORD_WRITER(FfiMessage)
VARNEL_FFI_RECORD_WRITER(FfiGetSession)
VARNEL_FFI_RECORD_WRITER(FfiSessionList)
VARNEL_FFI_RECORD_WRITER(FfiCustomerHistory)
VARNEL_FFI_RECORD_WRITER(FfiStats)
VARNEL_FFI_RECORD_WRITER(FfiAgentUser)
VARNEL_FFI_RECORD_WRITER(FfiAuth)
VARNEL_FFI_RECORD_WRITER(FfiPermissions)
VARNEL_FFI_RECORD_WRITER(FfiMe)
VARNEL_FFI_RECORD_WRITER(FfiAgentTokenInfo)
VARNEL_FFI_RECORD_WRITER(FfiKbArticle)
VARNEL_FFI_RECORD_WRITER(FfiKbCategory)
VARNEL_FFI_RECORD_WRITER(FfiKbList)
VARNEL_FFI_RECORD_WRITER(FfiDepartment)
VARNEL_FFI_RECORD_WRITER(FfiDepartmentMember)
VARNEL_FFI_RECORD_WRITER(FfiDepartmentMembers)
VARNEL_FFI_RECORD_WRITER(FfiCannedResponse)
VARNEL_FFI_RECORD_WRITER(FfiAiResult)
VARNEL_FFI_RECORD_WRITER(FfiPushConfig)
VARNEL_FFI_RECORD_WRITER(FfiTheme)

}  // namespace varnel::ffi
