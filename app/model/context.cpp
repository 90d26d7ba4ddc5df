// Customer context of the open conversation and the assistant. Replies belong to one
// (account, session): they are used only while that conversation is still the open one.
#include <QPointer>

#include "common/main_thread.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

// The open conversation as (account key, session id); none when none is open.
std::optional<std::pair<QString, int64_t>> openConversation(const SessionModelPrivate& d) {
  if (!d.selected) return std::nullopt;
  return std::pair(d.selectedAccountKey, d.selected->id);
}

}  // namespace

// Clears the shown context, then customerHistory and, when that account's profile
// grants kbView, kbArticles, one after the other. Without a client the context is emptied only.
void SessionModel::loadContext(int64_t sessionId) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key =
      d->selectedAccountKey.isEmpty() ? resolvedKey().value_or(QString()) : d->selectedAccountKey;
  const ClientPtr client = d->clientOf(key);
  const quint64 request = ++d->ctxRequest;
  d->set(d->aiSummary, std::optional<QString>(), &SessionModel::aiSummaryChanged);
  d->setList(d->ctxHistory, {}, d->ctxHistoryModel, &SessionModel::ctxHistoryChanged);
  d->setList(d->ctxKb, {}, d->ctxKbModel, &SessionModel::ctxKbChanged);
  if (key.isEmpty() || !client) return;
  // The agent looks for the customer: a record still owed is asked for again.
  retryOwedRecord(key);

  const auto conversation = openConversation(*d);
  const auto current = [this, request, conversation] {
    return request == d->ctxRequest && openConversation(*d) == conversation;
  };
  d->bgFor(
      key, [client, sessionId] { return client->customerHistory(sessionId); },
      [this, client, sessionId, key, current](Outcome<bindings::FfiCustomerHistory> history) {
        if (!current()) return;
        // A failed history leaves the list empty; the articles are still asked for.
        if (history) {
          d->setList(d->ctxHistory, history.value().sessions, d->ctxHistoryModel,
                     &SessionModel::ctxHistoryChanged);
        }
        const auto me = d->meByAccount.constFind(key);
        if (me == d->meByAccount.constEnd() || !me->permissions.kbView) return;
        d->bgFor(
            key, [client, sessionId] { return client->kbArticles(sessionId); },
            [this, key, current](Outcome<QList<bindings::FfiKbArticle>> articles) {
              if (!current() || !articles) return;
              QList<AccountArticle> rows;
              for (const auto& article : articles.value()) rows.append({key, article});
              d->setList(d->ctxKb, rows, d->ctxKbModel, &SessionModel::ctxKbChanged);
            });
      });
}

namespace {

// Counts one assistant request in or out; aiBusy while any runs. The assistant's answers check
// the account's generation themselves rather than through bgFor: the count goes down however a
// request ends.
void countAssistant(SessionModelPrivate& d, int step) {
  d.aiRequests += step;
  d.set(d.aiBusy, d.aiRequests > 0, &SessionModel::aiBusyChanged);
}

}  // namespace

// aiSuggest of the open conversation on its account; `into` with a present
// suggestion (an empty one included), never for another conversation or a dead context.
void SessionModel::aiSuggest(QObject* context,
                             std::function<void(const QString& suggestion)> into) {
  VARNEL_ASSERT_MAIN_THREAD();
  const auto conversation = openConversation(*d);
  if (!conversation) return;
  const QString key = conversation->first;
  const ClientPtr client = d->clientOf(key);
  if (!client) return;
  countAssistant(*d, +1);
  const quint64 generation = d->generation(key);
  const int64_t sessionId = conversation->second;
  d->bg([client, sessionId] { return client->aiSuggest(sessionId); },
        [this, key, generation, conversation, guard = QPointer<QObject>(context),
         into = std::move(into)](Outcome<bindings::FfiAiResult> result) {
          countAssistant(*d, -1);
          if (d->generation(key) != generation) return;
          if (!result) return handle(result.error(), key);
          const std::optional<QString>& suggestion = result.value().suggestion;
          if (!suggestion || guard.isNull() || !into) return;
          if (openConversation(*d) != conversation) return;
          into(*suggestion);
        });
}

// aiSummarize of the open conversation on its account; the summary (absent when
// the reply has none) is published only while that conversation is still open.
void SessionModel::aiSummarize() {
  VARNEL_ASSERT_MAIN_THREAD();
  const auto conversation = openConversation(*d);
  if (!conversation) return;
  const QString key = conversation->first;
  const ClientPtr client = d->clientOf(key);
  if (!client) return;
  countAssistant(*d, +1);
  const quint64 generation = d->generation(key);
  const int64_t sessionId = conversation->second;
  d->bg([client, sessionId] { return client->aiSummarize(sessionId); },
        [this, key, generation, conversation](Outcome<bindings::FfiAiResult> result) {
          countAssistant(*d, -1);
          if (d->generation(key) != generation) return;
          if (!result) return handle(result.error(), key);
          if (openConversation(*d) != conversation) return;
          d->set(d->aiSummary, result.value().summary, &SessionModel::aiSummaryChanged);
        });
}

}  // namespace varnel::app::model
