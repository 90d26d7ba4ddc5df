/*
 * Lays out each interface record as bytes by passing its fields to write_fields, which calls the
 * Codec of every field's type from left to right. A field that is itself a record goes through its
 * own Codec, so its bytes sit inline at that place. The calls here pass no field names, so a
 * reader has to take the fields in exactly this order. The template accepts whatever field types
 * it is given, so a swapped or omitted field can still compile.
 */
#include "ffi/records.h"

namespace varnel::ffi {

// FfiGetSession, FfiSessionList and FfiCustomerHistory carry this record too, so a change of order
// here shifts their bytes as well.
void Codec<FfiSession>::write(Writer& w, const FfiSession& v) {
  write_fields(w, v.id, v.customer_name, v.customer_email, v.customer_phone, v.display_name,
               v.status, v.assigned_agent_id, v.assigned_agent_name, v.department_id,
               v.last_message, v.last_message_at, v.unread_count, v.created_at);
}

void Codec<FfiMessage>::write(Writer& w, const FfiMessage& v) {
  write_fields(w, v.id, v.session_id, v.sender_type, v.sender_id, v.sender_name, v.message_type,
               v.body, v.created_at, v.attachment_url, v.attachment_name, v.attachment_size,
               v.attachment_mime);
}

void Codec<FfiGetSession>::write(Writer& w, const FfiGetSession& v) {
  write_fields(w, v.session, v.messages, v.has_more);
}

void Codec<FfiSessionList>::write(Writer& w, const FfiSessionList& v) {
  write_fields(w, v.sessions, v.queue_count);
}

void Codec<FfiCustomerHistory>::write(Writer& w, const FfiCustomerHistory& v) {
  write_fields(w, v.customer_id, v.sessions);
}

void Codec<FfiStats>::write(Writer& w, const FfiStats& v) {
  write_fields(w, v.bot_active, v.queued, v.active);
}

void Codec<FfiAgentUser>::write(Writer& w, const FfiAgentUser& v) {
  write_fields(w, v.id, v.name, v.email, v.display_name);
}

void Codec<FfiAuth>::write(Writer& w, const FfiAuth& v) {
  write_fields(w, v.token, v.expires_at, v.token_id, v.user);
}

// Six flags of one type: swapping two of them would hand one right over as another, and neither
// the compiler nor the byte count would show it.
void Codec<FfiPermissions>::write(Writer& w, const FfiPermissions& v) {
  write_fields(w, v.chat, v.assign, v.manage_chat, v.kb_view, v.kb_edit, v.kb_manage);
}

void Codec<FfiMe>::write(Writer& w, const FfiMe& v) {
  write_fields(w, v.user, v.permissions);
}

void Codec<FfiAgentTokenInfo>::write(Writer& w, const FfiAgentTokenInfo& v) {
  write_fields(w, v.id, v.device_name, v.platform, v.last_used_at, v.expires_at, v.created_at);
}

void Codec<FfiKbArticle>::write(Writer& w, const FfiKbArticle& v) {
  write_fields(w, v.id, v.title, v.content, v.tags, v.category_id, v.visibility, v.views_count,
               v.helpful_yes, v.helpful_no, v.relevance);
}

// children holds records of this same type, so a category's whole subtree is written before
// whatever follows it.
void Codec<FfiKbCategory>::write(Writer& w, const FfiKbCategory& v) {
  write_fields(w, v.id, v.name, v.parent_id, v.children);
}

void Codec<FfiKbList>::write(Writer& w, const FfiKbList& v) {
  write_fields(w, v.articles, v.total, v.page, v.per_page, v.pages);
}

void Codec<FfiDepartment>::write(Writer& w, const FfiDepartment& v) {
  write_fields(w, v.id, v.name, v.description, v.is_active, v.sort_order, v.auto_assign);
}

void Codec<FfiDepartmentMember>::write(Writer& w, const FfiDepartmentMember& v) {
  write_fields(w, v.id, v.name, v.email);
}

// Both lists have the same element type; only their position tells a reader members from
// all_agents.
void Codec<FfiDepartmentMembers>::write(Writer& w, const FfiDepartmentMembers& v) {
  write_fields(w, v.members, v.all_agents);
}

void Codec<FfiCannedResponse>::write(Writer& w, const FfiCannedResponse& v) {
  write_fields(w, v.id, v.shortcut, v.title, v.body, v.category);
}

void Codec<FfiAiResult>::write(Writer& w, const FfiAiResult& v) {
  write_fields(w, v.suggestion, v.summary, v.used_tokens);
}

void Codec<FfiPushConfig>::write(Writer& w, const FfiPushConfig& v) {
  write_fields(w, v.enabled, v.relay_url, v.product, v.topics);
}

void Codec<FfiTheme>::write(Writer& w, const FfiTheme& v) {
  write_fields(w, v.primary, v.primary_dark, v.accent, v.accent_dark, v.brand_name);
}

}  // namespace varnel::ffi
