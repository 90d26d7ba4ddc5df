// Live links and polling: one socket or the shared polling loop per account.
#include "model/session_model_p.h"

namespace varnel::app::model {

// startLink for every stored account; drop sockets and states of accounts no longer stored.
void SessionModel::startLinks() {}

// Stop the old socket, token check, client, connecting, me/pushConfig, then socket or polling.
// At most one socket per account: stop a stored one before storing a new one.
void SessionModel::startLink(const bindings::FfiAccount& account) {
  Q_UNUSED(account);
}

// Start the loop (env.timers, 2.5 s ticks) unless it runs.
void SessionModel::startPolling() {}

// One tick: end the loop when nothing polls; skip while the app is inactive; due accounts.
void SessionModel::pollDueAccounts() {}

// pollMessages after the last held id; append new ids; backoff on failure.
void SessionModel::pollOpenConversation(const QString& accountKey) {
  Q_UNUSED(accountKey);
}

// reloadSessionsAsync, then local notifications for changed last-message times.
void SessionModel::pollList() {}

// Factor 2, 4, 8, 12, 12, ...
void SessionModel::raiseBackoff(const QString& accountKey) {
  Q_UNUSED(accountKey);
}

}  // namespace varnel::app::model
