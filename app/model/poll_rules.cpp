/*
 * Works out which accounts a polling tick should ask, and how far the messages of a conversation
 * reach. planPoll takes candidates and the time as plain values and stores nothing, so the caller
 * has to record the last poll of each due account before the next tick.
 */
#include "model/poll_rules.h"

#include <algorithm>
#include <cmath>

namespace varnel::app::model {

Millis pollInterval(bool chatOpen, bool inScope, std::optional<double> factor) {
  // An open chat wins over scope. In scope with a factor of 1.5, 20000 ms becomes 30000 ms.
  const Millis base = chatOpen ? Millis(5000) : inScope ? Millis(20000) : Millis(60000);
  const double scaled = static_cast<double>(base.count()) * factor.value_or(1.0);
  return Millis(static_cast<Millis::rep>(std::llround(scaled)));
}

bool anyPolled(const QList<PollCandidate>& candidates) {
  return std::any_of(candidates.begin(), candidates.end(), [](const PollCandidate& candidate) {
    return candidate.state && pollsInstead(*candidate.state);
  });
}

PollPlan planPoll(const QList<PollCandidate>& candidates, Millis now) {
  PollPlan plan;
  for (const PollCandidate& candidate : candidates) {
    if (!candidate.state || !pollsInstead(*candidate.state)) continue;
    // With the chat open and no factor, a poll 2500 ms ago is skipped and one exactly 5000 ms ago
    // is due.
    const Millis interval = pollInterval(candidate.chatOpen, candidate.inScope, candidate.factor);
    // A last poll later than now means the clock went back: due, or it would wait that long.
    if (candidate.last && *candidate.last <= now && now - *candidate.last < interval) continue;
    plan.due.append(candidate.key);
    if (candidate.chatOpen) plan.conversationPolls.append(candidate.key);
    if (candidate.inScope) plan.listDue = true;
  }
  return plan;
}

int64_t highestMessageId(const QList<bindings::FfiMessage>& messages, int64_t floor) {
  int64_t highest = floor;
  for (const auto& message : messages) highest = std::max(highest, message.id);
  return highest;
}

}  // namespace varnel::app::model
