// Catching up after a live link was down: the core reconnects by itself, but events sent while
// it was away never arrive. Main thread throughout.
#include "model/keys.h"
#include "model/poll_rules.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

// The rows of one account in the published list.
QList<SessionRow> rowsOf(const QList<SessionRow>& sessions, const QString& accountKey) {
  QList<SessionRow> rows;
  for (const SessionRow& row : sessions) {
    if (row.accountKey == accountKey) rows.append(row);
  }
  return rows;
}

}  // namespace

// Main thread. Several downs before the next up keep the first one's times.
void SessionModel::noteLinkDown(const QString& accountKey) {
  if (d->linkCatchUps.contains(accountKey)) return;
  SessionModelPrivate::LinkCatchUp catchUp;
  catchUp.seenAtDown = listPollNotices({}, rowsOf(d->sessions, accountKey), {}, {}).seen;
  d->linkCatchUps.insert(accountKey, std::move(catchUp));
}

// Main thread. The first connection of a link has nothing to catch up; the list load of the
// sign-in covers it.
void SessionModel::catchUpLink(const QString& accountKey) {
  const auto entry = d->linkCatchUps.find(accountKey);
  if (entry == d->linkCatchUps.end() || d->gate == nullptr) return;
  const quint64 run = ++d->catchUpRuns;
  entry->run = run;

  // The open conversation asks for what follows the last message a fetch brought.
  pollOpenConversation(accountKey);
  reloadSessionsAsync(false, d->gate.get(), [this, accountKey, run] {
    const auto it = d->linkCatchUps.find(accountKey);
    if (it == d->linkCatchUps.end() || it->run != run) return;  // down again meanwhile
    const QList<SessionRow> rows = rowsOf(d->sessions, accountKey);
    if (rows.isEmpty()) {
      // The list failed (or the account left the scope): try again while the link stays up.
      const Millis wait = pollInterval(false, true, d->pollBackoff.value(accountKey, 1.0));
      d->env.timers->schedule(wait, d->gate.get(), [this, accountKey, run] {
        const auto again = d->linkCatchUps.constFind(accountKey);
        if (again != d->linkCatchUps.cend() && again->run == run &&
            d->linkStates.value(accountKey) == LinkState::up) {
          catchUpLink(accountKey);
        }
      });
      return;
    }
    const SessionModelPrivate::LinkCatchUp catchUp = d->linkCatchUps.take(accountKey);
    // A last message that came live (before the outage, or since the link is back) was notified.
    QList<SessionRow> unnotified;
    for (const SessionRow& row : rows) {
      const auto live = d->liveNotified.constFind(sessionKey(accountKey, row.session.id));
      if (live != d->liveNotified.cend() && *live == row.session.lastMessage.value_or(QString())) {
        continue;
      }
      unnotified.append(row);
    }
    OpenConversation open;
    if (d->selected) open = std::pair(d->selectedAccountKey, d->selected->id);
    const ListPollOutcome outcome =
        listPollNotices(catchUp.seenAtDown, unnotified, open, d->accounts);
    if (d->env.push == nullptr) return;
    for (const LocalNotice& notice : outcome.notices) {
      d->env.push->postLocal(notice.title, notice.body, notice.sessionId, notice.serverHost);
    }
  });
}

}  // namespace varnel::app::model
