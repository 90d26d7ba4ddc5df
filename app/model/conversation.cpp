// The open conversation: opening, sending, attachments and session actions (uploads are in
// uploads.cpp). Main thread throughout; core calls run on the call pool. Every action uses only
// the client of the open conversation's account, and every reply is checked against the
// (account, id) pair.
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "common/main_thread.h"
#include "model/poll_rules.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

// `fn` bound to `context`: dropped once a given context is gone.
template <typename Fn>
auto whileAlive(QObject* context, Fn fn) {
  return [guard = QPointer<QObject>(context), hadContext = context != nullptr,
          fn = std::move(fn)](auto&&... args) {
    if (hadContext && guard.isNull()) return;
    if (fn) fn(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace

void SessionModelPrivate::appendNewMessages(const QList<bindings::FfiMessage>& rows) {
  QSet<int64_t> held;
  for (const auto& message : std::as_const(messages)) held.insert(message.id);
  QList<bindings::FfiMessage> fresh;
  for (const auto& message : rows) {
    if (held.contains(message.id)) continue;
    held.insert(message.id);
    fresh.append(message);
  }
  if (fresh.isEmpty()) return;
  // A message fetched after a newer one came live goes to its place: ids are the server's order.
  const auto byId = [](const bindings::FfiMessage& a, const bindings::FfiMessage& b) {
    return a.id < b.id;
  };
  const bool inOrder = std::is_sorted(fresh.cbegin(), fresh.cend(), byId) &&
                       (messages.isEmpty() || messages.constLast().id < fresh.constFirst().id);
  if (inOrder) return appendList(messages, fresh, messagesModel, &SessionModel::messagesChanged);
  QList<bindings::FfiMessage> merged = messages + fresh;
  std::stable_sort(merged.begin(), merged.end(), byId);
  setList(messages, std::move(merged), messagesModel, &SessionModel::messagesChanged);
}

void SessionModel::open(const QString& accountKey, const bindings::FfiSession& session) {
  openRecord(accountKey, session, false);
}

// A row lacks the customer's details: opened again, the open conversation keeps those it knows.
void SessionModel::open(const QString& accountKey, const ListedSession& session) {
  bindings::FfiSession record = session.record();
  const QString key = accountKey.isEmpty() ? accountKeyFor(record) : accountKey;
  if (d->isOpen(key, session.id)) record = session.record(*d->selected);
  openRecord(key, record, true);
}

void SessionModel::openRecord(const QString& accountKey, const bindings::FfiSession& session,
                              bool adoptRecord) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key = accountKey.isEmpty() ? accountKeyFor(session) : accountKey;
  // Without the account's own client nothing changes: another server would be asked for an id
  // that means a different session there.
  if (!d->clientOf(key)) return;
  d->selectedAccountKey = key;
  d->selected = session;
  d->recordOwed = false;
  d->recordAsking = false;
  d->changed(&SessionModel::selectedChanged);
  d->setList(d->messages, {}, d->messagesModel, &SessionModel::messagesChanged);
  fetchConversation(key, session.id, adoptRecord);
}

// Not bgFor: the fetch of an owed record must end as under way however the account fared.
void SessionModel::fetchConversation(const QString& accountKey, int64_t sessionId, bool adoptRecord,
                                     std::function<void(bool ok)> retried) {
  VARNEL_ASSERT_MAIN_THREAD();
  const ClientPtr client = d->clientOf(accountKey);
  if (!client) return;
  const quint64 generation = d->generation(accountKey);
  const quint64 fetch = adoptRecord ? ++d->recordFetches : 0;
  if (adoptRecord) {
    d->recordOwed = true;
    d->recordAsking = true;
  }
  d->bg([client, sessionId] { return client->getSession(sessionId); },
        [this, accountKey, sessionId, adoptRecord, generation, fetch,
         retried = std::move(retried)](Outcome<bindings::FfiGetSession> reply) {
          const bool latest = adoptRecord && fetch == d->recordFetches;
          if (latest) d->recordAsking = false;
          // Signed out or in anew meanwhile: an owed record stays owed.
          if (d->generation(accountKey) != generation) return;
          if (!reply) {
            if (retried) return retried(false);
            return handle(reply.error(), accountKey);
          }
          if (d->isOpen(accountKey, sessionId))
            takeFetched(accountKey, sessionId, adoptRecord, latest, std::move(reply).value());
          if (retried) retried(true);
        });
}

void SessionModel::takeFetched(const QString& accountKey, int64_t sessionId, bool adoptRecord,
                               bool latest, bindings::FfiGetSession got) {
  VARNEL_ASSERT_MAIN_THREAD();
  noteFetchedMessages(accountKey, sessionId, got.messages);
  // Only a record of that very session, and none older than the one taken: an earlier fetch's
  // record shows while the newest fetch (after an action) is under way or failed, and the record
  // stays owed until that one brings its own.
  if (adoptRecord && got.session.id == sessionId && (latest || d->recordOwed)) {
    if (latest) d->recordOwed = false;
    if (!(*d->selected == got.session)) {
      d->selected = got.session;
      d->changed(&SessionModel::selectedChanged);
    }
  }
  // Each id once. A message that arrived live after the server wrote its reply is newer than all
  // of the reply's and stays.
  QList<bindings::FfiMessage> rows;
  QSet<int64_t> seen;
  for (auto& message : got.messages) {
    if (seen.contains(message.id)) continue;
    seen.insert(message.id);
    rows.append(std::move(message));
  }
  const int64_t newestFetched = highestMessageId(rows);
  for (const auto& message : std::as_const(d->messages)) {
    if (message.id > newestFetched && !seen.contains(message.id)) {
      seen.insert(message.id);
      rows.append(message);
    }
  }
  d->setList(d->messages, std::move(rows), d->messagesModel, &SessionModel::messagesChanged);
}

// A retry fails quietly: it rides on a poll or a live event, which show nothing either.
bool SessionModel::retryOwedRecord(const QString& accountKey,
                                   std::function<void(bool ok)> fetched) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!d->recordOwed || d->recordAsking || !d->selected || d->selectedAccountKey != accountKey ||
      !d->clientOf(accountKey)) {
    return false;
  }
  if (!fetched) fetched = [](bool) {};
  fetchConversation(accountKey, d->selected->id, true, std::move(fetched));
  return true;
}

void SessionModel::send(const QString& text, bool asNote) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString body = text.trimmed();
  const QString key = d->selectedAccountKey;
  const ClientPtr client = d->clientOf(key);
  if (!client || !d->selected || body.isEmpty()) return;
  const int64_t sessionId = d->selected->id;
  const QString type = asNote ? QStringLiteral("note") : QStringLiteral("text");
  d->bgWriteFor(
      key,
      [client, sessionId, body, type] { return client->sendAgentMessage(sessionId, body, type); },
      [this, key, sessionId, body, asNote](Outcome<bindings::FfiMessage> sent, bool current) {
        // Reported even when the account was signed out meanwhile: the text goes back to its
        // conversation's draft.
        if (!sent) {
          handle(sent.error(), d->refusedAccount(key, current));
          Q_EMIT sendFailed(key, sessionId, body, asNote);
          return;
        }
        if (current && d->isOpen(key, sessionId)) d->appendNewMessages({sent.value()});
      });
}

// `done` runs on the main thread (at once when nothing starts).
void SessionModel::fetchAttachment(const bindings::FfiMessage& message, QObject* context,
                                   std::function<void(std::optional<QUrl> file)> done) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto reply = whileAlive(context, std::move(done));
  const QString key = d->selectedAccountKey;
  const ClientPtr client = d->clientOf(key);
  if (!client || !message.attachmentUrl || d->loadingAttachments.contains(message.id)) {
    return reply(std::optional<QUrl>());
  }
  const int64_t id = message.id;
  d->loadingAttachments.insert(id);
  d->changed(&SessionModel::loadingAttachmentsChanged);
  const QString dir = d->env.attachmentDirectory ? d->env.attachmentDirectory() : QString();
  const QString url = *message.attachmentUrl;
  const std::optional<QString> name = message.attachmentName;
  const std::optional<int64_t> size = message.attachmentSize;
  // Not bgFor: the id must leave loadingAttachments however the save ends.
  d->bg([client, url, name, size, dir] { return client->saveAttachment(url, name, size, dir); },
        [this, key, id, reply](Outcome<QString> saved) mutable {
          if (d->loadingAttachments.remove(id))
            d->changed(&SessionModel::loadingAttachmentsChanged);
          if (!saved) {
            handle(saved.error(), key);
            return reply(std::optional<QUrl>());
          }
          reply(std::optional<QUrl>(QUrl::fromLocalFile(saved.value())));
        });
}

void SessionModel::assign(int64_t sessionId) {
  mutate([sessionId](bindings::FfiClientProtocol& client) { client.assignToMe(sessionId); });
}

void SessionModel::close(int64_t sessionId) {
  mutate([sessionId](bindings::FfiClientProtocol& client) { client.closeSession(sessionId); });
}

void SessionModel::transfer(int64_t sessionId, int64_t agentId) {
  mutate([sessionId, agentId](bindings::FfiClientProtocol& client) {
    client.transfer(sessionId, agentId);
  });
}

// `done` runs on the main thread (at once without a client).
void SessionModel::listAgents(QObject* context,
                              std::function<void(QList<bindings::FfiAgentUser> agents)> done) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto reply = whileAlive(context, std::move(done));
  const ClientPtr client = d->clientOf(d->selectedAccountKey);
  if (!client) return reply(QList<bindings::FfiAgentUser>());
  d->bg([client] { return client->listAgents(); },
        [reply](Outcome<QList<bindings::FfiAgentUser>> agents) mutable {
          reply(agents ? agents.value() : QList<bindings::FfiAgentUser>());
        });
}

// Success reloads the list and fetches the open conversation anew, taking over its
// new record so status and actions follow.
void SessionModel::mutate(std::function<void(bindings::FfiClientProtocol&)> action) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key = d->selectedAccountKey;
  const ClientPtr client = d->clientOf(key);
  if (!client) return;
  d->bgWriteFor(
      key, [client, action] { action(*client); },
      [this, key](Outcome<Done> result, bool current) {
        if (!result) return handle(result.error(), d->refusedAccount(key, current));
        if (!current) return;
        reloadSessions(false);
        if (!d->selected || d->selectedAccountKey.isEmpty()) return;
        d->setList(d->messages, {}, d->messagesModel, &SessionModel::messagesChanged);
        fetchConversation(d->selectedAccountKey, d->selected->id, true);
      });
}

}  // namespace varnel::app::model
