// Catching up after a live link was down: the core reconnects by itself, but events sent while
// it was away never arrive. Main thread throughout.
#include "model/poll_rules.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

// Main thread.
void SessionModel::noteLinkDown(const QString& accountKey) {
  d->linksDown.insert(accountKey);
}

// Main thread. The first connection of a link has nothing to catch up; the list load of the
// sign-in covers it. After an outage the open conversation fetches what follows the last message
// a fetch brought, and the list reloads: its publication notifies what changed meanwhile.
void SessionModel::catchUpLink(const QString& accountKey) {
  if (!d->linksDown.remove(accountKey) || d->gate == nullptr) return;
  pollOpenConversation(accountKey);
  reloadSessionsAsync(false, d->gate.get(), [this, accountKey] {
    for (const SessionRow& row : d->sessions) {
      if (row.accountKey == accountKey) return;
    }
    // The list failed (or the account left the scope): try again while the link stays up.
    const Millis wait = pollInterval(false, true, d->pollBackoff.value(accountKey, 1.0));
    d->env.timers->schedule(wait, d->gate.get(), [this, accountKey] {
      if (d->linkStates.value(accountKey) != LinkState::up) return;
      d->linksDown.insert(accountKey);
      catchUpLink(accountKey);
    });
  });
}

}  // namespace varnel::app::model
