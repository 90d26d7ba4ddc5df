// Catching up after a live link was down: the core reconnects by itself, but events sent while
// it was away never arrive. Main thread throughout.
#include "common/main_thread.h"
#include "model/poll_rules.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

void SessionModel::noteLinkDown(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->linksDown.insert(accountKey);
}

// The first connection of a link has nothing to catch up; the list load of the
// sign-in covers it. After an outage the open conversation fetches what follows the last message
// a fetch brought, and the account's list reloads: its publication notifies what changed
// meanwhile. Each half stays pending until it succeeds, trying again while the link stays up.
void SessionModel::catchUpLink(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!d->linksDown.remove(accountKey) || d->gate == nullptr) return;
  const quint64 round = ++d->catchUpRounds[accountKey];
  catchUpConversation(accountKey, round);
  catchUpList(accountKey, round);
}

// Only the conversation open now: opening another one fetches all of it.
void SessionModel::catchUpConversation(const QString& accountKey, quint64 round) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!d->selected || d->selectedAccountKey != accountKey) return;
  const int64_t sessionId = d->selected->id;
  pollOpenConversation(accountKey, [this, accountKey, round, sessionId](bool ok) {
    if (ok) return;
    retryCatchUp(accountKey, round, true, [this, accountKey, round, sessionId] {
      if (d->isOpen(accountKey, sessionId)) catchUpConversation(accountKey, round);
    });
  });
}

void SessionModel::catchUpList(const QString& accountKey, quint64 round) {
  VARNEL_ASSERT_MAIN_THREAD();
  loadSessions(
      false, false,
      [this, accountKey, round] {
        for (const SessionRow& row : std::as_const(d->sessions)) {
          if (row.accountKey == accountKey) return;
        }
        // The list failed (or the account left the scope).
        retryCatchUp(accountKey, round, false,
                     [this, accountKey, round] { catchUpList(accountKey, round); });
      },
      accountKey);
}

// `again` runs after the account's poll interval, while the link is still up from
// the same reconnection.
void SessionModel::retryCatchUp(const QString& accountKey, quint64 round, bool chatOpen,
                                std::function<void()> again) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->gate == nullptr) return;
  const Millis wait = pollInterval(chatOpen, true, d->pollBackoff.value(accountKey, 1.0));
  d->env.timers->schedule(wait, d->gate.get(), [this, accountKey, round, again] {
    if (d->catchUpRounds.value(accountKey) != round) return;
    if (d->linkStates.value(accountKey) != LinkState::up) return;
    again();
  });
}

}  // namespace varnel::app::model
