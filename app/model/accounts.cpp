// Accounts, tokens and the display scope of the session model.
#include "model/account_rules.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

core::FfiAccountsProtocol& SessionModel::accountStore() {
  if (!d->accountStore) d->accountStore = d->env.core->accountsFromJson(QString());
  return *d->accountStore;
}

void SessionModel::persistAccounts() {}
void SessionModel::refreshTokenKeys() {}
void SessionModel::migrateSingleAccountIfNeeded() {}
QList<core::FfiAccount> SessionModel::scopedAccounts() {
  return {};
}
QList<core::FfiAccount> SessionModel::connectedAccounts() const {
  return {};
}
QList<core::FfiAccount> SessionModel::scopedConnectedAccounts() const {
  return {};
}
QString SessionModel::scopeLabel() const {
  return QStringLiteral("alle Konten");
}
std::optional<QString> SessionModel::resolvedKey() const {
  return std::nullopt;
}
QString SessionModel::resolvedAccountLabel() const {
  return {};
}
std::optional<core::FfiMe> SessionModel::me() const {
  return std::nullopt;
}
bool SessionModel::assignInScope() const {
  return false;
}
QString SessionModel::accountTitle(const core::FfiAccount& account) {
  return model::accountTitle(account);
}
SessionModel::ClientPtr SessionModel::client() const {
  return nullptr;
}
QString SessionModel::accountKeyFor(const core::FfiSession& session) const {
  Q_UNUSED(session);
  return {};
}
void SessionModel::selectAccountForArticle(int64_t articleId) {
  Q_UNUSED(articleId);
}
void SessionModel::setDisplay(const std::optional<QString>& key) {
  Q_UNUSED(key);
}
void SessionModel::beginReauth(const core::FfiAccount& account) {
  Q_UNUSED(account);
}
void SessionModel::beginAddAccount() {}
void SessionModel::cancelReauth() {}
void SessionModel::cancelAddAccount() {}
void SessionModel::logout(const QString& accountKey) {
  Q_UNUSED(accountKey);
}
void SessionModel::clearLocal(const QString& key) {
  Q_UNUSED(key);
}

}  // namespace varnel::app::model
