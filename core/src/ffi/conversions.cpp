// Conversions from the server records to the interface records.
#include <string>
#include <utility>

#include "cache/safe_file_name.h"
#include "ffi/records.h"
#include "models/agent.h"
#include "models/assistant.h"
#include "models/department.h"
#include "models/kb.h"
#include "models/message.h"
#include "models/push.h"
#include "models/session.h"
#include "models/theme.h"

namespace varnel::ffi {
namespace {

// The session's own value when present and not empty, else the info's value as it stands
// (when there is an info), else none.
std::optional<std::string> with_info_fallback(
    std::optional<std::string> own, const std::optional<models::CustomerInfo>& info,
    std::optional<std::string> models::CustomerInfo::*field) {
  // An own value of "" counts as missing: with an info phone of "555" the result is "555". The
  // info's field gets no such test, so it is returned even when it is "" or absent. An own ""
  // without any info becomes none, never "".
  if (own && !own->empty()) return own;
  if (info) return (*info).*field;
  return std::nullopt;
}

// Takes the list apart: each element is moved into To::from, and order and count stay the same.
// From is deduced, so the parameter is a plain rvalue reference and callers must write std::move;
// To has to be named at the call.
template <class To, class From>
std::vector<To> convert_all(std::vector<From>&& items) {
  std::vector<To> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(To::from(std::move(item)));
  return out;
}

}  // namespace

FfiSession FfiSession::from(models::SupportSession session) {
  FfiSession out;
  out.id = session.id;
  // Asked for before anything is moved out of the session, because display_name() works on the
  // whole session and the lines below empty its strings one by one.
  out.display_name = session.display_name();
  // Only the session's own field is moved in. The info is passed by const reference and copied
  // from, so it is still intact for the phone lookup that follows.
  out.customer_email = with_info_fallback(std::move(session.customer_email), session.customer_info,
                                          &models::CustomerInfo::email);
  out.customer_phone = with_info_fallback(std::move(session.customer_phone), session.customer_info,
                                          &models::CustomerInfo::phone);
  out.customer_name = std::move(session.customer_name);
  out.status = std::string(models::as_text(session.status));
  out.assigned_agent_id = session.assigned_agent_id;
  out.assigned_agent_name = std::move(session.assigned_agent_name);
  out.department_id = session.department_id;
  out.last_message = std::move(session.last_message);
  out.last_message_at = std::move(session.last_message_at);
  // An absent count goes out as 0, so the receiver cannot tell "not sent" from "nothing unread".
  out.unread_count = session.unread_count.value_or(0);
  out.created_at = std::move(session.created_at);
  return out;
}

FfiMessage FfiMessage::from(models::Message message) {
  FfiMessage out;
  out.id = message.id;
  out.session_id = message.session_id;
  out.sender_type = std::string(models::as_text(message.sender_type));
  out.sender_id = message.sender_id;
  out.sender_name = std::move(message.sender_name);
  out.message_type = std::string(models::as_text(message.message_type));
  out.body = std::move(message.body);
  out.created_at = std::move(message.created_at);
  // Only the first attachment crosses the interface; a message with three loses the second and
  // third here. Without attachments the four attachment fields keep the values of a fresh
  // FfiMessage.
  if (!message.attachments.empty()) {
    models::Attachment& first = message.attachments.front();
    out.attachment_url = std::move(first.file_url);
    // Presence alone decides, not content: an original_name of "" still wins over a filename of
    // "a.png". Either name passes through safe_file_name, so the server's raw text is not handed
    // on as a file name. With neither present the name stays unset.
    if (first.original_name) {
      out.attachment_name = cache::safe_file_name(*first.original_name);
    } else if (first.filename) {
      out.attachment_name = cache::safe_file_name(*first.filename);
    }
    out.attachment_size = first.filesize;
    out.attachment_mime = std::move(first.mimetype);
  }
  return out;
}

FfiGetSession FfiGetSession::from(models::GetSessionResponse reply) {
  return FfiGetSession{FfiSession::from(std::move(reply.session)),
                       convert_all<FfiMessage>(std::move(reply.messages)),
                       reply.has_more.value_or(false)};
}

FfiSessionList FfiSessionList::from(models::SessionListResponse reply) {
  // An absent queue_count turns into 0 here. Code that must tell absent from zero, as count_stats
  // does when a present count wins, has to work on the server reply and not on this record.
  return FfiSessionList{convert_all<FfiSession>(std::move(reply.sessions)),
                        reply.queue_count.value_or(0)};
}

FfiAgentUser FfiAgentUser::from(models::AgentUser user) {
  // The braces fill the record by position, so this order must follow the field order of
  // FfiAgentUser. Swapping two members of the same type would still compile and silently mix them
  // up; the other brace-built records here share this rule.
  return FfiAgentUser{user.id, std::move(user.name), std::move(user.email),
                      std::move(user.display_name)};
}

FfiAuth FfiAuth::from(models::AuthToken auth) {
  return FfiAuth{std::move(auth.token), std::move(auth.expires_at), auth.token_id,
                 FfiAgentUser::from(std::move(auth.user))};
}

FfiPermissions FfiPermissions::from(models::AgentPermissions p) {
  return FfiPermissions{p.chat, p.assign, p.manage_chat, p.kb_view, p.kb_edit, p.kb_manage};
}

FfiMe FfiMe::from(models::MeResponse reply) {
  return FfiMe{FfiAgentUser::from(std::move(reply.user)), FfiPermissions::from(reply.permissions)};
}

FfiAgentTokenInfo FfiAgentTokenInfo::from(models::AgentTokenInfo info) {
  return FfiAgentTokenInfo{info.id,
                           std::move(info.device_name),
                           std::move(info.platform),
                           std::move(info.last_used_at),
                           std::move(info.expires_at),
                           std::move(info.created_at)};
}

FfiKbArticle FfiKbArticle::from(models::KBArticle article) {
  FfiKbArticle out;
  out.id = article.id;
  out.title = std::move(article.title);
  out.content = std::move(article.content);
  out.tags = std::move(article.tags);
  out.category_id = article.category_id;
  // The text is always set: an article without a visibility gets the text of
  // KBVisibility::Unknown. The three counters below fall back to 0 in the same way, while
  // relevance is passed on without a default.
  out.visibility =
      std::string(models::as_text(article.visibility.value_or(models::KBVisibility::Unknown)));
  out.views_count = article.views_count.value_or(0);
  out.helpful_yes = article.helpful_yes.value_or(0);
  out.helpful_no = article.helpful_no.value_or(0);
  out.relevance = article.relevance;
  return out;
}

FfiKbCategory FfiKbCategory::from(models::KBCategory category) {
  FfiKbCategory out{category.id, std::move(category.name), category.parent_id, {}};
  // Recursive: convert_all calls this function for each child, so the call depth equals the depth
  // of the category tree. An absent list and an empty one both end as no children.
  if (category.children) out.children = convert_all<FfiKbCategory>(std::move(*category.children));
  return out;
}

FfiKbList FfiKbList::from(models::KBListResponse reply) {
  return FfiKbList{convert_all<FfiKbArticle>(std::move(reply.articles)), reply.total, reply.page,
                   reply.per_page, reply.pages};
}

FfiDepartment FfiDepartment::from(models::Department department) {
  return FfiDepartment{
      department.id,        std::move(department.name), std::move(department.description),
      department.is_active, department.sort_order,      department.auto_assign};
}

FfiDepartmentMember FfiDepartmentMember::from(models::DepartmentMember member) {
  return FfiDepartmentMember{member.id, std::move(member.name), std::move(member.email)};
}

FfiDepartmentMembers FfiDepartmentMembers::from(models::DepartmentMembersResponse reply) {
  // The two lists are converted independently, so an agent who is both a member and in all_agents
  // appears in both results.
  return FfiDepartmentMembers{convert_all<FfiDepartmentMember>(std::move(reply.members)),
                              convert_all<FfiDepartmentMember>(std::move(reply.all_agents))};
}

FfiCannedResponse FfiCannedResponse::from(models::CannedResponse canned) {
  return FfiCannedResponse{canned.id, std::move(canned.shortcut), std::move(canned.title),
                           std::move(canned.body), std::move(canned.category)};
}

FfiAiResult FfiAiResult::from(models::AIResponse reply) {
  return FfiAiResult{std::move(reply.suggestion), std::move(reply.summary), reply.used_tokens};
}

FfiPushConfig FfiPushConfig::from(models::PushConfig config) {
  FfiPushConfig out{config.enabled, std::move(config.relay_url), std::move(config.product), {}};
  // Absent topics leave the empty value from the braces above, so they look the same as an empty
  // list.
  if (config.topics) out.topics = std::move(*config.topics);
  return out;
}

FfiTheme FfiTheme::from(models::ThemeConfig theme) {
  FfiTheme out;
  // Each level may be missing on its own. The light palette supplies primary, primary_dark and
  // accent, so primary_dark does not come from the dark palette; that one supplies accent_dark
  // alone. A missing palette leaves its fields as a fresh FfiTheme has them.
  if (theme.colors && theme.colors->light) {
    out.primary = std::move(theme.colors->light->primary);
    out.primary_dark = std::move(theme.colors->light->primary_dark);
    out.accent = std::move(theme.colors->light->accent);
  }
  if (theme.colors && theme.colors->dark) out.accent_dark = std::move(theme.colors->dark->accent);
  // A brand name of "" counts as missing: with the theme name "Blue" the result is "Blue". The
  // theme name itself is taken as it stands, even when empty.
  if (theme.brand && theme.brand->name && !theme.brand->name->empty()) {
    out.brand_name = std::move(theme.brand->name);
  } else {
    out.brand_name = std::move(theme.theme_name);
  }
  return out;
}

}  // namespace varnel::ffi
