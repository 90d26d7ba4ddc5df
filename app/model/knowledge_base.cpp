// The knowledge base: list of the scope, search, article sheet, votes and the article's web
// pictures. Articles are (account key, id): every row, sheet and vote names its account.
#include <QPointer>

#include "common/main_thread.h"
#include "model/error_text.h"
#include "model/keys.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

constexpr int64_t kFirstPage = 1;
constexpr int64_t kPerPage = 50;
constexpr int64_t kAllCategories = 0;
constexpr int64_t kSearchLimit = 30;

QList<AccountArticle> rowsOf(const QString& accountKey,
                             const QList<bindings::FfiKbArticle>& articles) {
  QList<AccountArticle> rows;
  rows.reserve(articles.size());
  for (const auto& article : articles) rows.append({accountKey, article});
  return rows;
}

}  // namespace

// Some account of the display scope has a profile granting kbView.
bool SessionModel::kbAvailable() const {
  VARNEL_ASSERT_MAIN_THREAD();
  for (const auto& account : std::as_const(d->accounts)) {
    if (d->displayKey && account.key != *d->displayKey) continue;
    const auto it = d->meByAccount.constFind(account.key);
    if (it != d->meByAccount.constEnd() && it->permissions.kbView) return true;
  }
  return false;
}

// Whether this run voted on that account's article.
bool SessionModel::kbVoted(const QString& accountKey, int64_t articleId) const {
  VARNEL_ASSERT_MAIN_THREAD();
  return d->kbVotedIds.contains(articleKey(accountKey, articleId));
}

// The first page of every scoped account with kbView and a client, one account
// after the other. Publishes only when no later load or search started and the scope is the
// same; kbLoading stays true until the latest request ended.
void SessionModel::loadKb() {
  VARNEL_ASSERT_MAIN_THREAD();
  const quint64 request = ++d->kbRequest;
  d->set(d->kbLoading, true, &SessionModel::kbLoadingChanged);

  struct Gathered {
    QList<AccountArticle> rows;
    QMap<QString, QString> articleAccount;
  };
  d->post([this, request] {
    if (request != d->kbRequest) return;
    const std::optional<QString> scope = d->displayKey;
    const QList<bindings::FfiAccount> sources = scopedAccounts();

    const auto step = [this, request, scope, sources](const auto& self, qsizetype index,
                                                      Gathered gathered) -> void {
      if (request != d->kbRequest) return;  // a later load or search publishes instead
      if (index >= sources.size()) {
        if (d->displayKey == scope) {
          d->setList(d->kbArticles, gathered.rows, d->kbArticlesModel,
                     &SessionModel::kbArticlesChanged);
          d->kbArticleAccount = gathered.articleAccount;
        }
        d->set(d->kbLoading, false, &SessionModel::kbLoadingChanged);
        return;
      }
      const bindings::FfiAccount& account = sources.at(index);
      const auto me = d->meByAccount.constFind(account.key);
      const ClientPtr client = d->clientOf(account.key);
      if (me == d->meByAccount.constEnd() || !me->permissions.kbView || !client) {
        return self(self, index + 1, std::move(gathered));
      }
      const quint64 generation = d->generation(account.key);
      d->bg([client] { return client->kbList(kFirstPage, kPerPage, kAllCategories, {}, {}); },
            [this, self, index, account, generation,
             gathered = std::move(gathered)](Outcome<bindings::FfiKbList> list) mutable {
              if (d->generation(account.key) != generation) {
                // Cleared or signed in anew meanwhile: its rows would belong to nobody.
              } else if (list) {
                for (const auto& article : list.value().articles) {
                  gathered.articleAccount.insert(articleKey(account.key, article.id), account.key);
                }
                gathered.rows.append(rowsOf(account.key, list.value().articles));
              } else {
                d->log(QStringLiteral("[VRN] Wissensdatenbank ") + account.label +
                       QStringLiteral(" fehlgeschlagen: ") + errorText(list.error()));
              }
              self(self, index + 1, std::move(gathered));
            });
    };
    step(step, 0, Gathered{});
  });
}

// Trimmed; empty reloads the list; else kbSearch on the resolved account, whose
// rows then carry that account.
void SessionModel::searchKb(const QString& query) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) return loadKb();
  const std::optional<QString> key = resolvedKey();
  const ClientPtr client = key ? d->clientOf(*key) : nullptr;
  if (!client) return;
  const quint64 request = ++d->kbRequest;
  const std::optional<QString> scope = d->displayKey;
  d->set(d->kbLoading, true, &SessionModel::kbLoadingChanged);
  const QString accountKey = *key;
  const quint64 generation = d->generation(accountKey);
  d->bg(
      [client, trimmed] { return client->kbSearch(trimmed, kSearchLimit); },
      [this, request, scope, accountKey, generation](Outcome<QList<bindings::FfiKbArticle>> found) {
        if (request != d->kbRequest) return;
        if (d->generation(accountKey) != generation) {
          d->set(d->kbLoading, false, &SessionModel::kbLoadingChanged);
          return;
        }
        if (found && d->displayKey == scope) {
          d->setList(d->kbArticles, rowsOf(accountKey, found.value()), d->kbArticlesModel,
                     &SessionModel::kbArticlesChanged);
        }
        d->set(d->kbLoading, false, &SessionModel::kbLoadingChanged);
        if (!found) handle(found.error(), accountKey);
      });
}

// The sheet opens at once on the article's account; the view count, then the full
// article, on that account's client.
void SessionModel::openKb(const QString& accountKey, const bindings::FfiKbArticle& article) {
  VARNEL_ASSERT_MAIN_THREAD();
  const ClientPtr client = d->clientOf(accountKey);
  if (accountKey.isEmpty() || !client) return;
  if (d->articleAccountKey != accountKey || d->kbSelected != article) {
    d->articleAccountKey = accountKey;
    d->kbSelected = article;
    d->changed(&SessionModel::kbSelectedChanged);
  }
  const int64_t id = article.id;
  d->bgFor(
      accountKey, [client, id] { client->kbIncrementViews(id); },
      [this, client, accountKey, id](Outcome<Done>) {
        // A failed view count still fetches the article.
        d->bgFor(
            accountKey, [client, id] { return client->kbGet(id); },
            [this, accountKey, id](Outcome<bindings::FfiKbArticle> full) {
              if (!full || !d->kbSelected || d->kbSelected->id != id ||
                  d->articleAccountKey != accountKey) {
                return;
              }
              d->set(d->kbSelected, std::optional(full.value()), &SessionModel::kbSelectedChanged);
            });
      });
}

// Recorded at once (a failed vote stays recorded); on the sheet's account.
void SessionModel::voteKb(int64_t articleId, bool helpful) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString accountKey = d->articleAccountKey;
  const ClientPtr client = d->clientOf(accountKey);
  if (accountKey.isEmpty() || !client) return;
  const QString key = articleKey(accountKey, articleId);
  if (d->kbVotedIds.contains(key)) return;
  d->kbVotedIds.insert(key);
  d->changed(&SessionModel::kbVotedIdsChanged);
  d->bgWriteFor(
      accountKey, [client, articleId, helpful] { client->kbVote(articleId, helpful); },
      [this, accountKey](Outcome<Done> outcome, bool current) {
        if (!outcome) handle(outcome.error(), d->refusedAccount(accountKey, current));
      });
}

// The sheet closed: no article, no article account.
void SessionModel::closeArticle() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!d->kbSelected && d->articleAccountKey.isEmpty()) return;
  d->articleAccountKey.clear();
  d->kbSelected.reset();
  d->changed(&SessionModel::kbSelectedChanged);
}

// Not per account: the picture's server is not the agent's, and its failures are nobody's. On
// the picture lane, never the call pool: pictures of pages long closed may still be arriving.
void SessionModel::fetchArticleImage(const QUrl& url, uint64_t maxBytes, QObject* context,
                                     std::function<void(std::optional<QByteArray> bytes)> done) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (context == nullptr || !done) return;
  if (d->pictures.isNull()) {
    d->post([guard = QPointer<QObject>(context), done = std::move(done)] {
      if (!guard.isNull()) done(std::nullopt);
    });
    return;
  }
  CoreServices* core = d->env.core;
  const QString text = url.toString(QUrl::FullyEncoded);
  d->pictures->post(
      context, [core, text, maxBytes] { return core->fetchWebResource(text, maxBytes); },
      [this, done = std::move(done)](Outcome<QByteArray> bytes) {
        if (!bytes) d->log(QStringLiteral("[VRN] Artikelbild: ") + errorText(bytes.error()));
        done(bytes ? std::optional<QByteArray>(bytes.value()) : std::nullopt);
      });
}

}  // namespace varnel::app::model
