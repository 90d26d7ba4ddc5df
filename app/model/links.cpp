// Live links and polling: one socket or the shared polling loop per account.
#include "model/keys.h"
#include "model/poll_rules.h"
#include "model/session_model_p.h"
#include "platform/keychain.h"

namespace varnel::app::model {

namespace {

const QString kCustomer = QStringLiteral("customer");

// Ends the account's current link start, closes its mailbox (late events are dropped), and
// stops its socket on the account's lane. Main thread; returns at once.
void dropSocket(SessionModelPrivate& d, const QString& key) {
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

// Main thread.
void SessionModel::startLinks() {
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

// Main thread. The socket stops on the account's lane; this returns at once.
void SessionModel::stopLink(const QString& accountKey) {
  dropSocket(*d, accountKey);
  d->linksDown.remove(accountKey);
  if (d->linkStates.remove(accountKey) > 0) d->changed(&SessionModel::linkStatesChanged);
}

// Main thread. Each socket is stopped once, on the pool, which outlives the model.
void SessionModel::stopAllLinks() {
  QSet<QString> keys;
  for (const QString& key : d->links.keys()) keys.insert(key);
  for (const QString& key : d->linkMailboxes.keys()) keys.insert(key);
  for (const QString& key : keys) dropSocket(*d, key);
  d->linkBridges.clear();
}

// Main thread; the profile and push configuration are fetched on the pool.
void SessionModel::startLink(const bindings::FfiAccount& account) {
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

  const quint64 link = d->linkGenerations.value(key);
  const QString label = account.label;
  const QString host = serverHost(account.baseUrl);
  const QString relayToken = *token;
  // Whether this start is still the account's latest and the account still signed in.
  const auto current = [this, key, link] { return d->linkGenerations.value(key) == link; };

  const auto fetchPushConfig = [=, this] {
    d->bgFor(
        key, [client] { return client->pushConfig(); },
        [=, this](Outcome<bindings::FfiPushConfig> config) {
          if (!current()) return;
          if (!config) {
            d->linkStates.insert(key, LinkState::unreachable);
            d->changed(&SessionModel::linkStatesChanged);
            startPolling();
            return;
          }
          const std::optional<QString>& relay = config.value().relayUrl;
          if (!config.value().enabled || !relay || relay->isEmpty()) {
            d->linkStates.insert(key, LinkState::polling);
            d->changed(&SessionModel::linkStatesChanged);
            startPolling();
            return;
          }

          // The closures only post to the main thread and return: the main thread may be
          // waiting for this socket's thread.
          const std::shared_ptr<LinkMailbox> mailbox = LinkMailbox::open(d->gate.get());
          auto bridge = std::make_shared<bindings::WsBridge>();
          bridge->onConnectedChange = [this, mailbox, key](bool connected) {
            mailbox->post([this, key, connected] {
              d->linkStates.insert(key, connected ? LinkState::up : LinkState::down);
              d->changed(&SessionModel::linkStatesChanged);
              if (connected) {
                catchUpLink(key);
              } else {
                noteLinkDown(key);
              }
            });
          };
          bridge->onSessionChange = [this, mailbox](int64_t) {
            mailbox->post([this] {
              loadSessions(false, false, {});
              loadStats(false);
            });
          };
          bridge->onMessageReceived = [this, mailbox, key, label, host](
                                          int64_t sessionId, const bindings::FfiMessage& message) {
            mailbox->post([this, key, label, host, sessionId, message] {
              if (d->isOpen(key, sessionId)) {
                d->appendNewMessages({message});
              } else if (message.senderType == kCustomer && d->env.push != nullptr) {
                const SeenMessage seen{message.createdAt.value_or(QString()),
                                       message.body.value_or(QString())};
                NotifiedSeen& notified = d->notified[SessionKey(key, sessionId)];
                if (notified.isNews(seen)) {  // a list may have shown (and notified) it
                  notified.note(seen);
                  d->env.push->postLocal(label, notificationBody(message.body), sessionId, host);
                }
              }
              if (!d->displayKey || *d->displayKey == key) loadSessions(false, false, {});
            });
          };

          const auto socket = d->env.core->makeWebSocket(*relay, relayToken);
          std::shared_ptr<SocketLane>& lane = d->socketLanes[key];
          if (!lane) lane = SocketLane::make(*d->env.pool);
          // A socket already stored under the key (a current start finds none) stops first.
          if (const auto stale = d->linkMailboxes.take(key)) stale->close();
          if (auto stale = d->links.take(key)) lane->stop(std::move(stale));
          lane->start(socket, bridge);
          d->linkMailboxes.insert(key, mailbox);
          d->linkBridges.insert(key, bridge);
          d->links.insert(key, socket);
        });
  };

  if (d->meByAccount.contains(key)) return fetchPushConfig();
  d->bgFor(
      key, [client] { return client->me(); },
      [=, this](Outcome<bindings::FfiMe> me) {
        if (!current()) return;
        if (me) {
          d->meByAccount.insert(key, me.value());
          d->changed(&SessionModel::meByAccountChanged);
        }
        fetchPushConfig();
      });
}

// Main thread. The loop holds the model weakly: its timer dies with the model's gate.
void SessionModel::startPolling() {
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

// Main thread.
void SessionModel::pollDueAccounts() {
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

// Main thread.
void SessionModel::noteFetchedMessages(const QString& accountKey, int64_t sessionId,
                                       const QList<bindings::FfiMessage>& fetched) {
  const QString key = sessionKey(accountKey, sessionId);
  if (d->fetchedFor != key) {
    d->fetchedFor = key;
    d->fetchedUpTo = 0;
  }
  d->fetchedUpTo = highestMessageId(fetched, d->fetchedUpTo);
}

// Main thread; the fetch runs on the pool.
void SessionModel::pollOpenConversation(const QString& accountKey,
                                        std::function<void(bool ok)> fetched) {
  const ClientPtr client = d->clientOf(accountKey);
  if (!d->selected || d->selectedAccountKey != accountKey || !client) return;
  const int64_t sessionId = d->selected->id;
  // After the highest id a fetch brought: the agent's own newer reply must not hide a customer
  // message that is still unseen. Without a fetch on record, after the last message held.
  const int64_t afterId = d->fetchedFor == sessionKey(accountKey, sessionId)
                              ? d->fetchedUpTo
                              : (d->messages.isEmpty() ? 0 : d->messages.constLast().id);
  d->bgFor(
      accountKey, [client, sessionId, afterId] { return client->pollMessages(sessionId, afterId); },
      [this, accountKey, sessionId, fetched](Outcome<QList<bindings::FfiMessage>> polled) {
        if (!polled) {
          raiseBackoff(accountKey);
          if (fetched) fetched(false);
          return;
        }
        d->pollBackoff.insert(accountKey, 1.0);
        if (d->isOpen(accountKey, sessionId)) {
          noteFetchedMessages(accountKey, sessionId, polled.value());
          d->appendNewMessages(polled.value());
        }
        if (fetched) fetched(true);
      });
}

// Main thread; the list reload runs as its own task and notifies what changed when it publishes.
void SessionModel::pollList() {
  if (d->gate == nullptr) return;
  loadSessions(false, false, {});
}

// Main thread, each time a list is published, whichever load brought it: a session whose last
// message changed since the previous list notifies, unless that message was notified already
// (live). The list learns what a live link missed (an outage, a link gone silent) as well as
// what polling brings.
void SessionModel::noticeListChanges() {
  OpenConversation open;
  if (d->selected) open = std::pair(d->selectedAccountKey, d->selected->id);
  const QList<SessionRow>& rows = std::as_const(d->sessions);
  // Accounts of the scope without a row: their list failed (or is empty); their times stay.
  const QSet<QString> unlisted = unlistedAccounts(scopedAccounts(), rows);
  const QList<LocalNotice> notices =
      noticeList(d->lastSeenAt, d->notified, rows, open, d->accounts, unlisted);
  if (d->env.push == nullptr) return;
  for (const LocalNotice& notice : notices) {
    d->env.push->postLocal(notice.title, notice.body, notice.sessionId, notice.serverHost);
  }
}

// Main thread.
void SessionModel::raiseBackoff(const QString& accountKey) {
  const auto factor = d->pollBackoff.constFind(accountKey);
  d->pollBackoff.insert(
      accountKey, raisedBackoff(factor == d->pollBackoff.cend() ? std::nullopt
                                                                : std::optional<double>(*factor)));
}

}  // namespace varnel::app::model
