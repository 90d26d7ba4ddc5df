// Live links and polling: one socket or the shared polling loop per account.
#include "common/main_thread.h"
#include "model/keys.h"
#include "model/poll_rules.h"
#include "model/session_model_p.h"
#include "platform/keychain.h"

namespace varnel::app::model {

namespace {

const QString kCustomer = QStringLiteral("customer");

// Ends the account's current link start, closes its mailbox (late events are dropped), and
// stops its socket on the account's lane. Returns at once.
void dropSocket(SessionModelPrivate& d, const QString& key) {
  VARNEL_ASSERT_MAIN_THREAD();
  ++d.linkGenerations[key];
  if (const auto mailbox = d.linkMailboxes.take(key)) mailbox->close();
  if (auto socket = d.links.take(key)) {
    std::shared_ptr<SocketLane>& lane = d.socketLanes[key];
    if (!lane) lane = SocketLane::make(*d.env.pool);
    lane->stop(std::move(socket));
  }
  d.linkBridges.remove(key);
}

}  // namespace

void SessionModel::startLinks() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown) return;
  const QList<bindings::FfiAccount> stored = accountStore().list();
  QSet<QString> keys;
  for (const auto& account : stored) {
    keys.insert(account.key);
    startLink(account);
  }
  QSet<QString> gone;
  for (const QString& key : d->links.keys()) gone.insert(key);
  for (const QString& key : d->linkStates.keys()) gone.insert(key);
  for (const QString& key : d->linkMailboxes.keys()) gone.insert(key);
  for (const QString& key : gone) {
    if (!keys.contains(key)) stopLink(key);
  }
}

// The socket stops on the account's lane; this returns at once.
void SessionModel::stopLink(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  dropSocket(*d, accountKey);
  d->linksDown.remove(accountKey);
  if (d->linkStates.remove(accountKey) > 0) d->changed(&SessionModel::linkStatesChanged);
}

// Each socket is stopped once, on the pool, which outlives the model.
void SessionModel::stopAllLinks() {
  VARNEL_ASSERT_MAIN_THREAD();
  QSet<QString> keys;
  for (const QString& key : d->links.keys()) keys.insert(key);
  for (const QString& key : d->linkMailboxes.keys()) keys.insert(key);
  for (const QString& key : keys) dropSocket(*d, key);
  d->linkBridges.clear();
}

// One start of an account's live link, handed from step to step.
struct LinkStart {
  QString key;
  // The account's link generation when this start began.
  quint64 link = 0;
  QString label;
  QString host;
  QString relayToken;
  SessionModel::ClientPtr client;
};

// The profile and push configuration are fetched on the pool.
void SessionModel::startLink(const bindings::FfiAccount& account) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key = account.key;
  // At most one socket per account: the old one stops before anything else happens.
  dropSocket(*d, key);

  const std::optional<QString> token = d->env.keychain->get(platform::tokenItemName(key));
  if (!token) {
    if (d->linkStates.remove(key) > 0) d->changed(&SessionModel::linkStatesChanged);
    return;
  }
  ClientPtr client = d->clientOf(key);
  if (!client) {
    client = d->env.core->makeClientWithToken(account.baseUrl, *token);
    d->clients.insert(key, client);
    d->refreshDerived();
  }
  d->linkStates.insert(key, LinkState::connecting);
  d->changed(&SessionModel::linkStatesChanged);

  const LinkStart start{key,           d->linkGenerations.value(key),
                        account.label, serverHost(account.baseUrl),
                        *token,        client};
  if (d->meByAccount.contains(key)) return fetchPushConfig(start);
  d->bgFor(
      key, [client] { return client->me(); },
      [this, start](Outcome<bindings::FfiMe> me) { linkProfileLoaded(start, me); });
}

// Whether the start is still the account's latest and the account still signed in.
bool SessionModel::isCurrentLink(const LinkStart& start) const {
  VARNEL_ASSERT_MAIN_THREAD();
  return d->linkGenerations.value(start.key) == start.link;
}

void SessionModel::linkProfileLoaded(const LinkStart& start, const Outcome<bindings::FfiMe>& me) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!isCurrentLink(start)) return;
  if (me) {
    d->meByAccount.insert(start.key, me.value());
    d->changed(&SessionModel::meByAccountChanged);
  }
  fetchPushConfig(start);
}

void SessionModel::fetchPushConfig(const LinkStart& start) {
  VARNEL_ASSERT_MAIN_THREAD();
  const ClientPtr client = start.client;
  d->bgFor(
      start.key, [client] { return client->pushConfig(); },
      [this, start](Outcome<bindings::FfiPushConfig> config) { pushConfigLoaded(start, config); });
}

// Without a relay the account is polled.
void SessionModel::pushConfigLoaded(const LinkStart& start,
                                    const Outcome<bindings::FfiPushConfig>& config) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!isCurrentLink(start)) return;
  if (!config) {
    d->linkStates.insert(start.key, LinkState::unreachable);
    d->changed(&SessionModel::linkStatesChanged);
    startPolling();
    return;
  }
  const std::optional<QString>& relay = config.value().relayUrl;
  if (!config.value().enabled || !relay || relay->isEmpty()) {
    d->linkStates.insert(start.key, LinkState::polling);
    d->changed(&SessionModel::linkStatesChanged);
    startPolling();
    return;
  }
  openSocket(start, *relay);
}

// The bridge's closures only post to the main thread and return: the main thread
// may be waiting for this socket's thread.
void SessionModel::openSocket(const LinkStart& start, const QString& relayUrl) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key = start.key;
  const std::shared_ptr<LinkMailbox> mailbox = LinkMailbox::open(d->gate.get());
  auto bridge = std::make_shared<bindings::WsBridge>();
  bridge->onConnectedChange = [this, mailbox, key](bool connected) {
    mailbox->post([this, key, connected] { linkConnectedChanged(key, connected); });
  };
  bridge->onSessionChange = [this, mailbox, key](int64_t) {
    mailbox->post([this, key] { linkSessionChanged(key); });
  };
  bridge->onMessageReceived = [this, mailbox, key, label = start.label, host = start.host](
                                  int64_t sessionId, const bindings::FfiMessage& message) {
    mailbox->post([this, key, label, host, sessionId, message] {
      linkMessageReceived(key, label, host, sessionId, message);
    });
  };

  const auto socket = d->env.core->makeWebSocket(relayUrl, start.relayToken);
  std::shared_ptr<SocketLane>& lane = d->socketLanes[key];
  if (!lane) lane = SocketLane::make(*d->env.pool);
  // A socket already stored under the key (a current start finds none) stops first.
  if (const auto stale = d->linkMailboxes.take(key)) stale->close();
  if (auto stale = d->links.take(key)) lane->stop(std::move(stale));
  lane->start(socket, bridge);
  d->linkMailboxes.insert(key, mailbox);
  d->linkBridges.insert(key, bridge);
  d->links.insert(key, socket);
}

void SessionModel::linkConnectedChanged(const QString& accountKey, bool connected) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->linkStates.insert(accountKey, connected ? LinkState::up : LinkState::down);
  d->changed(&SessionModel::linkStatesChanged);
  if (connected) {
    catchUpLink(accountKey);
  } else {
    noteLinkDown(accountKey);
  }
}

// Only the link's own account reloads; the list keeps the others' last answers.
void SessionModel::linkSessionChanged(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  retryOwedRecord(accountKey);
  loadSessions(false, false, {}, accountKey, false);
  loadStats(false, accountKey);
}

// A customer message of a conversation that is not open is notified once, however
// it is learnt first. Every message is learnt, whoever sent it: the list it changes raises
// nothing for it.
void SessionModel::linkMessageReceived(const QString& key, const QString& label,
                                       const QString& host, int64_t sessionId,
                                       const bindings::FfiMessage& message) {
  VARNEL_ASSERT_MAIN_THREAD();
  retryOwedRecord(key);
  LiveMessage live;
  live.key = SessionKey(key, sessionId);
  live.seen = {message.createdAt.value_or(QString()), message.body.value_or(QString())};
  live.fromCustomer = message.senderType == kCustomer;
  live.open = d->isOpen(key, sessionId);
  live.listed = d->published.shows(live.key);
  if (live.open) d->appendNewMessages({message});
  // A list may have shown (and notified) it.
  if (d->notices.live(live) && d->env.push != nullptr) {
    d->env.push->postLocal(label, notificationBody(message.body), sessionId, host);
  }
  if (!d->displayKey || *d->displayKey == key) loadSessions(false, false, {}, key, false);
}

// The loop holds the model weakly: its timer dies with the model's gate.
void SessionModel::startPolling() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->pollLoop || d->gate == nullptr) return;
  // Scheduling the next tick after each one keeps ticks from overlapping.
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [this, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
    pollDueAccounts();
    if (!d->pollLoop || d->gate == nullptr) return;  // ended by this tick
    if (const auto next = weakTick.lock()) {
      d->pollLoop = d->env.timers->schedule(kPollTick, d->gate.get(), [next] { (*next)(); });
    }
  };
  d->pollLoop = d->env.timers->schedule(kPollTick, d->gate.get(), [tick] { (*tick)(); });
}

void SessionModel::pollDueAccounts() {
  VARNEL_ASSERT_MAIN_THREAD();
  QList<PollCandidate> candidates;
  for (const auto& account : connectedAccounts()) {
    PollCandidate candidate;
    candidate.key = account.key;
    if (const auto state = d->linkStates.constFind(account.key); state != d->linkStates.cend()) {
      candidate.state = *state;
    }
    candidate.inScope = !d->displayKey || *d->displayKey == account.key;
    candidate.chatOpen = d->selected.has_value() && d->selectedAccountKey == account.key;
    if (d->pollBackoff.contains(account.key)) candidate.factor = d->pollBackoff.value(account.key);
    if (d->lastPoll.contains(account.key)) candidate.last = d->lastPoll.value(account.key);
    candidates.append(candidate);
  }
  // This comes first, so the loop also ends while the application is in the background.
  if (!anyPolled(candidates)) {
    if (d->pollLoop) d->pollLoop->cancel();
    d->pollLoop.reset();
    return;
  }
  if (d->env.appActive && !d->env.appActive()) return;

  const Millis now = d->env.clock->now();
  const PollPlan plan = planPoll(candidates, now);
  for (const QString& key : plan.due) d->lastPoll.insert(key, now);
  for (const QString& key : plan.conversationPolls) pollOpenConversation(key);
  if (plan.listDue) pollList();
}

void SessionModel::noteFetchedMessages(const QString& accountKey, int64_t sessionId,
                                       const QList<bindings::FfiMessage>& fetched) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key = sessionKey(accountKey, sessionId);
  if (d->fetchedFor != key) {
    d->fetchedFor = key;
    d->fetchedUpTo = 0;
  }
  d->fetchedUpTo = highestMessageId(fetched, d->fetchedUpTo);
}

// The fetch runs on the pool.
void SessionModel::pollOpenConversation(const QString& accountKey,
                                        std::function<void(bool ok)> fetched) {
  VARNEL_ASSERT_MAIN_THREAD();
  const ClientPtr client = d->clientOf(accountKey);
  if (!d->selected || d->selectedAccountKey != accountKey || !client) return;
  // An answer resets the account's factor, a failure raises it; `fetched` learns which.
  const auto answered = [this, accountKey, fetched = std::move(fetched)](bool ok) {
    if (ok) {
      d->pollBackoff.insert(accountKey, 1.0);
    } else {
      raiseBackoff(accountKey);
    }
    if (fetched) fetched(ok);
  };
  // An owed record comes with the whole conversation: that fetch is this poll.
  if (retryOwedRecord(accountKey, answered)) return;
  const int64_t sessionId = d->selected->id;
  // After the highest id a fetch brought: the agent's own newer reply must not hide a customer
  // message that is still unseen. Without a fetch on record, after the last message held.
  const int64_t afterId = d->fetchedFor == sessionKey(accountKey, sessionId)
                              ? d->fetchedUpTo
                              : (d->messages.isEmpty() ? 0 : d->messages.constLast().id);
  d->bgFor(
      accountKey, [client, sessionId, afterId] { return client->pollMessages(sessionId, afterId); },
      [this, accountKey, sessionId, answered](Outcome<QList<bindings::FfiMessage>> polled) {
        if (polled && d->isOpen(accountKey, sessionId)) {
          noteFetchedMessages(accountKey, sessionId, polled.value());
          d->appendNewMessages(polled.value());
        }
        answered(polled.ok());
      });
}

// The list reload runs as its own task and notifies what changed when it publishes.
void SessionModel::pollList() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->gate == nullptr) return;
  loadSessions(false, false, {});
}

void SessionModel::raiseBackoff(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  const auto factor = d->pollBackoff.constFind(accountKey);
  d->pollBackoff.insert(
      accountKey, raisedBackoff(factor == d->pollBackoff.cend() ? std::nullopt
                                                                : std::optional<double>(*factor)));
}

}  // namespace varnel::app::model
