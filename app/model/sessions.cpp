// The session list of the display scope: loads per account, merge and sort, statistics.
#include "model/session_model_p.h"

namespace varnel::app::model {

// Switch listType, empty sessions, signalling reload.
void SessionModel::selectTab(const QString& tab) {
  Q_UNUSED(tab);
}

// Starts reloadSessionsAsync as a task and returns.
void SessionModel::reloadSessions(bool signaling) {
  Q_UNUSED(signaling);
}

// Per scoped account with a client, one after the other: sessionList(listType, 0); merge by
// (base URL, id), sum queue counts per base URL, backoff per account, "[VRN] Sitzungsliste "
// log lines; publish unless listType changed. Always calls `finished`.
void SessionModel::reloadSessionsAsync(bool signaling, std::function<void()> finished) {
  Q_UNUSED(signaling);
  if (finished) finished();
}

// statsAll per distinct server of the scope, summed into stats.
void SessionModel::refreshStats() {}

// Open the listed session with that id (of that account when given), reloading first when it
// is not listed.
void SessionModel::openById(int64_t sessionId, const QString& accountKey) {
  Q_UNUSED(sessionId);
  Q_UNUSED(accountKey);
}

}  // namespace varnel::app::model
