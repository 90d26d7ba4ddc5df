// The 27 interface records: plain values with value equality and hashing, field order = wire order.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <tuple>

// Gives a record its fields as a tuple of references, in declaration order.
#define VARNEL_RECORD_FIELDS(...) \
  auto fields() {                 \
    return std::tie(__VA_ARGS__); \
  }                               \
  auto fields() const {           \
    return std::tie(__VA_ARGS__); \
  }

namespace varnel::app::bindings {

// Accounts and sign-in

// One account of the account store.
struct FfiAccount {
  QString baseUrl;
  std::optional<int64_t> userId;
  QString label;
  std::optional<QString> userName;
  std::optional<QString> email;
  QString key;

  VARNEL_RECORD_FIELDS(baseUrl, userId, label, userName, email, key)
  bool operator==(const FfiAccount&) const = default;
};

// An agent.
struct FfiAgentUser {
  int64_t id;
  QString name;
  std::optional<QString> email;
  std::optional<QString> displayName;

  VARNEL_RECORD_FIELDS(id, name, email, displayName)
  bool operator==(const FfiAgentUser&) const = default;
};

// The result of a password sign-in.
struct FfiAuth {
  QString token;
  QString expiresAt;
  std::optional<int64_t> tokenId;
  FfiAgentUser user;

  VARNEL_RECORD_FIELDS(token, expiresAt, tokenId, user)
  bool operator==(const FfiAuth&) const = default;
};

// The agent's six rights, each true when granted.
struct FfiPermissions {
  bool chat;
  bool assign;
  bool manageChat;
  bool kbView;
  bool kbEdit;
  bool kbManage;

  VARNEL_RECORD_FIELDS(chat, assign, manageChat, kbView, kbEdit, kbManage)
  bool operator==(const FfiPermissions&) const = default;
};

// The signed-in agent's profile.
struct FfiMe {
  FfiAgentUser user;
  FfiPermissions permissions;

  VARNEL_RECORD_FIELDS(user, permissions)
  bool operator==(const FfiMe&) const = default;
};

// One sign-in token of the agent (one device); times as the server sends them.
struct FfiAgentTokenInfo {
  int64_t id;
  QString deviceName;
  QString platform;
  std::optional<QString> lastUsedAt;
  QString expiresAt;
  QString createdAt;

  VARNEL_RECORD_FIELDS(id, deviceName, platform, lastUsedAt, expiresAt, createdAt)
  bool operator==(const FfiAgentTokenInfo&) const = default;
};

// A pending approval request of the phone sign-in.
struct FfiApproval {
  QString id;
  uint32_t number;
  QString numberText;
  QString code;
  QString codeGrouped;
  QString qr;
  uint32_t expiresIn;
  QString pollCode;

  VARNEL_RECORD_FIELDS(id, number, numberText, code, codeGrouped, qr, expiresIn, pollCode)
  bool operator==(const FfiApproval&) const = default;
};

// The 20 texts of the sign-in views and two-step states in one language.
struct FfiLoginTexts {
  QString title;
  QString numberHint;
  QString waiting;
  QString approved;
  QString otherWays;
  QString qrHint;
  QString renew;
  QString useCode;
  QString usePhone;
  QString codeField;
  QString codeHint;
  QString cancel;
  QString codeRequired;
  QString codeInvalid;
  QString setupIncomplete;
  QString denied;
  QString expired;
  QString setupRequired;
  QString totpNotAllowed;
  QString throttled;

  VARNEL_RECORD_FIELDS(title, numberHint, waiting, approved, otherWays, qrHint, renew, useCode,
                       usePhone, codeField, codeHint, cancel, codeRequired, codeInvalid,
                       setupIncomplete, denied, expired, setupRequired, totpNotAllowed, throttled)
  bool operator==(const FfiLoginTexts&) const = default;
};

// The modules of a QR code, row by row; true is a dark module.
struct FfiQrMatrix {
  uint32_t size;
  QList<bool> dark;

  VARNEL_RECORD_FIELDS(size, dark)
  bool operator==(const FfiQrMatrix&) const = default;
};

// The parts of a pairing link.
struct FfiPairingUri {
  QString host;
  QString pairingId;
  QString serverPublicKey;

  VARNEL_RECORD_FIELDS(host, pairingId, serverPublicKey)
  bool operator==(const FfiPairingUri&) const = default;
};

// The result of redeeming a pairing.
struct FfiPairOutcome {
  QString token;
  std::optional<QString> expiresAt;
  std::optional<int64_t> tokenId;
  std::optional<QString> userName;
  QString baseUrl;

  VARNEL_RECORD_FIELDS(token, expiresAt, tokenId, userName, baseUrl)
  bool operator==(const FfiPairOutcome&) const = default;
};

// Chats

// One customer chat.
struct FfiSession {
  int64_t id;
  std::optional<QString> customerName;
  std::optional<QString> customerEmail;
  std::optional<QString> customerPhone;
  QString displayName;
  QString status;
  std::optional<int64_t> assignedAgentId;
  std::optional<QString> assignedAgentName;
  std::optional<int64_t> departmentId;
  std::optional<QString> lastMessage;
  std::optional<QString> lastMessageAt;
  int64_t unreadCount;
  std::optional<QString> createdAt;

  VARNEL_RECORD_FIELDS(id, customerName, customerEmail, customerPhone, displayName, status,
                       assignedAgentId, assignedAgentName, departmentId, lastMessage, lastMessageAt,
                       unreadCount, createdAt)
  bool operator==(const FfiSession&) const = default;
};

// One chat list.
struct FfiSessionList {
  QList<FfiSession> sessions;
  int64_t queueCount;

  VARNEL_RECORD_FIELDS(sessions, queueCount)
  bool operator==(const FfiSessionList&) const = default;
};

// Chat counts.
struct FfiStats {
  int64_t botActive;
  int64_t queued;
  int64_t active;

  VARNEL_RECORD_FIELDS(botActive, queued, active)
  bool operator==(const FfiStats&) const = default;
};

// One chat message; the attachment fields describe its first attachment.
struct FfiMessage {
  int64_t id;
  int64_t sessionId;
  QString senderType;
  std::optional<int64_t> senderId;
  std::optional<QString> senderName;
  QString messageType;
  std::optional<QString> body;
  std::optional<QString> createdAt;
  std::optional<QString> attachmentUrl;
  std::optional<QString> attachmentName;
  std::optional<int64_t> attachmentSize;
  std::optional<QString> attachmentMime;

  VARNEL_RECORD_FIELDS(id, sessionId, senderType, senderId, senderName, messageType, body,
                       createdAt, attachmentUrl, attachmentName, attachmentSize, attachmentMime)
  bool operator==(const FfiMessage&) const = default;
};

// One chat with its messages.
struct FfiGetSession {
  FfiSession session;
  QList<FfiMessage> messages;
  bool hasMore;

  VARNEL_RECORD_FIELDS(session, messages, hasMore)
  bool operator==(const FfiGetSession&) const = default;
};

// The customer's chats.
struct FfiCustomerHistory {
  std::optional<int64_t> customerId;
  QList<FfiSession> sessions;

  VARNEL_RECORD_FIELDS(customerId, sessions)
  bool operator==(const FfiCustomerHistory&) const = default;
};

// An answer of the assistant.
struct FfiAiResult {
  std::optional<QString> suggestion;
  std::optional<QString> summary;
  std::optional<int64_t> usedTokens;

  VARNEL_RECORD_FIELDS(suggestion, summary, usedTokens)
  bool operator==(const FfiAiResult&) const = default;
};

// Knowledge base

// One knowledge-base article.
struct FfiKbArticle {
  int64_t id;
  QString title;
  std::optional<QString> content;
  QList<QString> tags;
  std::optional<int64_t> categoryId;
  QString visibility;
  int64_t viewsCount;
  int64_t helpfulYes;
  int64_t helpfulNo;
  std::optional<double> relevance;

  VARNEL_RECORD_FIELDS(id, title, content, tags, categoryId, visibility, viewsCount, helpfulYes,
                       helpfulNo, relevance)
  bool operator==(const FfiKbArticle&) const = default;
};

// One category with its whole sub-tree.
struct FfiKbCategory {
  int64_t id;
  QString name;
  std::optional<int64_t> parentId;
  QList<FfiKbCategory> children;

  VARNEL_RECORD_FIELDS(id, name, parentId, children)
  bool operator==(const FfiKbCategory&) const = default;
};

// One page of an article listing.
struct FfiKbList {
  QList<FfiKbArticle> articles;
  int64_t total;
  int64_t page;
  int64_t perPage;
  int64_t pages;

  VARNEL_RECORD_FIELDS(articles, total, page, perPage, pages)
  bool operator==(const FfiKbList&) const = default;
};

// Management

// One canned response.
struct FfiCannedResponse {
  int64_t id;
  QString shortcut;
  QString title;
  QString body;
  std::optional<QString> category;

  VARNEL_RECORD_FIELDS(id, shortcut, title, body, category)
  bool operator==(const FfiCannedResponse&) const = default;
};

// One department.
struct FfiDepartment {
  int64_t id;
  QString name;
  std::optional<QString> description;
  bool isActive;
  std::optional<int64_t> sortOrder;
  std::optional<bool> autoAssign;

  VARNEL_RECORD_FIELDS(id, name, description, isActive, sortOrder, autoAssign)
  bool operator==(const FfiDepartment&) const = default;
};

// An agent as seen by a department.
struct FfiDepartmentMember {
  int64_t id;
  QString name;
  std::optional<QString> email;

  VARNEL_RECORD_FIELDS(id, name, email)
  bool operator==(const FfiDepartmentMember&) const = default;
};

// A department's members and all agents.
struct FfiDepartmentMembers {
  QList<FfiDepartmentMember> members;
  QList<FfiDepartmentMember> allAgents;

  VARNEL_RECORD_FIELDS(members, allAgents)
  bool operator==(const FfiDepartmentMembers&) const = default;
};

// Server configuration

// The server's push configuration.
struct FfiPushConfig {
  bool enabled;
  std::optional<QString> relayUrl;
  std::optional<QString> product;
  QList<QString> topics;

  VARNEL_RECORD_FIELDS(enabled, relayUrl, product, topics)
  bool operator==(const FfiPushConfig&) const = default;
};

// The server's theme; colours as the server sends them.
struct FfiTheme {
  std::optional<QString> primary;
  std::optional<QString> primaryDark;
  std::optional<QString> accent;
  std::optional<QString> accentDark;
  std::optional<QString> brandName;

  VARNEL_RECORD_FIELDS(primary, primaryDark, accent, accentDark, brandName)
  bool operator==(const FfiTheme&) const = default;
};

}  // namespace varnel::app::bindings

// Applies X to the name of every interface record.
#define VARNEL_FOR_EACH_RECORD(X) \
  X(FfiAccount)                   \
  X(FfiAgentUser)                 \
  X(FfiAuth)                      \
  X(FfiPermissions)               \
  X(FfiMe)                        \
  X(FfiAgentTokenInfo)            \
  X(FfiApproval)                  \
  X(FfiLoginTexts)                \
  X(FfiQrMatrix)                  \
  X(FfiPairingUri)                \
  X(FfiPairOutcome)               \
  X(FfiSession)                   \
  X(FfiSessionList)               \
  X(FfiStats)                     \
  X(FfiMessage)                   \
  X(FfiGetSession)                \
  X(FfiCustomerHistory)           \
  X(FfiAiResult)                  \
  X(FfiKbArticle)                 \
  X(FfiKbCategory)                \
  X(FfiKbList)                    \
  X(FfiCannedResponse)            \
  X(FfiDepartment)                \
  X(FfiDepartmentMember)          \
  X(FfiDepartmentMembers)         \
  X(FfiPushConfig)                \
  X(FfiTheme)
