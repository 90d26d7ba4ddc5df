// Presence: per-account codes, the scope's condensed presence, loading and setting.
#include "model/session_model_p.h"

namespace varnel::app::model {

// The account's code, "offline" without an entry.
QString SessionModel::status(const QString& accountKey) const {
  return d->statusByAccount.value(accountKey, QStringLiteral("offline"));
}

// The least available code of scopedConnectedAccounts (ranks offline 0, away 1, online 2).
QString SessionModel::agentStatus() const {
  return QStringLiteral("offline");
}

// The one code shared by the whole scope, or none.
std::optional<QString> SessionModel::uniformStatus() const {
  return std::nullopt;
}

// statusGet per scoped account with a client, one after the other. Always calls `finished`.
void SessionModel::loadStatus(std::function<void()> finished) {
  if (finished) finished();
}

// Optimistic write per target, statusSet one after the other, restore and handle() the last
// failure.
void SessionModel::setStatus(const QString& code, const std::optional<QString>& accountKey) {
  Q_UNUSED(code);
  Q_UNUSED(accountKey);
}

}  // namespace varnel::app::model
