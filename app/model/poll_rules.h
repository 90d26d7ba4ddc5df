// The rules of polling: tick, due intervals, backoff, new messages.
// Pure; any thread.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "bindings/records.h"
#include "model/clock.h"
#include "model/link_state.h"
#include "model/session_merge.h"

namespace varnel::app::model {

// The polling loop wakes this long after it starts and after each tick.
inline constexpr Millis kPollTick{2500};

// ---- Due accounts of one tick ----

// What a tick knows of one signed-in account.
struct PollCandidate {
  QString key;
  std::optional<LinkState> state;  // none: no link
  bool inScope = false;            // the display scope is all accounts or this one
  bool chatOpen = false;           // the open conversation belongs to it
  std::optional<double> factor;    // backoff; none counts as 1
  std::optional<Millis> last;      // when it was last found due; none: never
};

struct PollPlan {
  QList<QString> due;                // in candidate order: their last-poll time becomes now
  QList<QString> conversationPolls;  // due accounts with the open conversation
  bool listDue = false;              // a due account is in the display scope
};

// Base interval: 5 s with the chat open, else 20 s in scope, else 60 s; times the factor.
Millis pollInterval(bool chatOpen, bool inScope, std::optional<double> factor);
// Whether any candidate is polled instead of live (the loop ends when none is).
bool anyPolled(const QList<PollCandidate>& candidates);
// The accounts a tick at `now` polls, among those whose state polls instead of live.
PollPlan planPoll(const QList<PollCandidate>& candidates, Millis now);

// The factor after a failure is raisedBackoff of session_merge.h, shared with the list load.

// ---- Conversation polls ----

// The highest message id among `messages`, at least `floor`.
int64_t highestMessageId(const QList<bindings::FfiMessage>& messages, int64_t floor = 0);

}  // namespace varnel::app::model
