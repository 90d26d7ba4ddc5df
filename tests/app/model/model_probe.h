// Test access to the session model's private operations and state, and sample records.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "model/session_model.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

struct SessionModelProbe {
  static SessionModelPrivate& d(SessionModel& model) { return *model.d; }
  static void afterAuth(SessionModel& model, SessionModel::ClientPtr client, const QString& baseUrl,
                        const QString& token, std::optional<QString> restoredKey = std::nullopt,
                        std::function<void()> finished = {}) {
    model.afterAuth(std::move(client), baseUrl, token, restoredKey, std::move(finished));
  }
  static void handle(SessionModel& model, const CallError& error,
                     std::optional<QString> accountKey) {
    model.handle(error, accountKey);
  }
  static void clearLocal(SessionModel& model, const QString& key) { model.clearLocal(key); }
  static void persistAccounts(SessionModel& model) { model.persistAccounts(); }
  static QList<bindings::FfiAccount> scopedAccounts(SessionModel& model) {
    return model.scopedAccounts();
  }
  static void pollOpenConversation(SessionModel& model, const QString& accountKey) {
    model.pollOpenConversation(accountKey);
  }
  static void pollList(SessionModel& model) { model.pollList(); }
  // A reload as a live event asks for it (spaced out under a burst), and the statistics too:
  // of `account` alone when given, else of the whole scope.
  static void backgroundReload(SessionModel& model, const QString& account = {}) {
    model.loadSessions(false, false, {}, account);
    model.loadStats(false, account);
  }
  // Background reloads no longer wait out their spacing, for tests of what a reload brings
  // rather than when. Only while no reload is under way.
  static void withoutReloadSpacing(SessionModel& model) {
    model.d->listGate.setSpacing(Millis(0));
    model.d->statsGate.setSpacing(Millis(0));
  }
  static void noteFetchedMessages(SessionModel& model, const QString& accountKey, int64_t sessionId,
                                  const QList<bindings::FfiMessage>& fetched) {
    model.noteFetchedMessages(accountKey, sessionId, fetched);
  }
  static void loadStatus(SessionModel& model, std::function<void()> finished = {}) {
    model.loadStatus(std::move(finished));
  }
};

}  // namespace varnel::app::model

namespace varnel::testing {

// A stored account as the store's JSON object member.
inline QJsonObject storedAccount(const QString& baseUrl, std::optional<int64_t> userId,
                                 const QString& label, const QString& userName = {}) {
  QJsonObject account{{"base_url", baseUrl}, {"label", label}};
  account.insert("user_id", userId ? QJsonValue(qint64(*userId)) : QJsonValue());
  account.insert("user_name", userName.isEmpty() ? QJsonValue() : QJsonValue(userName));
  account.insert("email", QJsonValue());
  return account;
}

// The store's text with these accounts and that active key.
inline QString storeText(const QList<QJsonObject>& accounts, const QString& active) {
  QJsonArray list;
  for (const auto& account : accounts) list.append(account);
  return QString::fromUtf8(QJsonDocument(QJsonObject{{"accounts", list}, {"active", active}})
                               .toJson(QJsonDocument::Compact));
}

inline app::bindings::FfiMe profile(int64_t id, const QString& name, bool assign = true) {
  app::bindings::FfiMe me{};
  me.user.id = id;
  me.user.name = name;
  me.user.displayName = name;
  me.permissions = {true, assign, true, true, true, true};
  return me;
}

}  // namespace varnel::testing
