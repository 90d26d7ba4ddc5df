// The knowledge base: the scope's list, search, the article sheet and votes, each on the
// article's own account.
#include <QSignalSpy>
#include <QTest>

#include "signed_in_accounts.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiKbArticle;
using varnel::app::bindings::FfiKbList;
using varnel::app::bindings::FfiPermissions;
using namespace varnel::testing;

namespace {

// Grants the first of the six rights and none of the others, so an account with it may not view
// the knowledge base.
const FfiPermissions kChatOnly{true, false, false, false, false, false};

// Without `content` the article looks like a list row; with it, like the full answer of kbGet.
// Tests use the content to tell which answer reached the sheet.
FfiKbArticle article(int64_t id, const QString& title, std::optional<QString> content = {}) {
  FfiKbArticle a{};
  a.id = id;
  a.title = title;
  a.content = std::move(content);
  a.visibility = "public";
  return a;
}

FfiKbList page(QList<FfiKbArticle> articles) {
  return FfiKbList{articles, articles.size(), 1, 50, 1};
}

// Account key and article id together, in list order, since ids repeat across servers: article 11
// of two accounts gives two different strings.
QStringList rowKeys(const SessionModel& model) {
  QStringList keys;
  for (const auto& row : model.kbArticles()) {
    keys.append(row.accountKey + '#' + QString::number(row.article.id));
  }
  return keys;
}

}  // namespace

// The accounts' clients are fakes that record their calls and can be told to answer, fail or hold
// one. The tests start an action on the model, settle the environment so that pool work and its
// results are through, and then compare both the model's state and the recorded calls. hold() and
// release() fix the order in which overlapping calls end.
class KnowledgeBaseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void availableOnlyThroughAScopedAccountWithKbView() {
    SignedInAccounts s;
    s.setPermissions(kAccountA, kChatOnly);
    QVERIFY(s.model->kbAvailable());  // B grants it
    // The spy starts after the rights were changed, so it counts just the change that setDisplay()
    // causes.
    QSignalSpy available(s.model.get(), &SessionModel::kbAvailableChanged);
    // Narrows the scope to A, which lacks the right. B still grants it but no longer counts.
    s.model->setDisplay(kAccountA);
    QVERIFY(!s.model->kbAvailable());
    QCOMPARE(available.count(), 1);
    s.env.settle();
  }

  void theListSkipsAccountsWithoutRightOrClientAndLogsFailures() {
    SignedInAccounts s;
    s.setPermissions(kAccountA, kChatOnly);
    // The "%s" shows that a server's text reaches the log unchanged and is not taken for a format
    // string.
    s.client(kAccountB)->fail("kbList", FfiApiError(FfiApiError::Kind::Server, "Kaputt 50%s"));
    s.model->loadKb();
    // Loading is already set when loadKb() returns, before any answer has arrived.
    QVERIFY(s.model->kbLoading());
    s.env.settle();
    QVERIFY(!s.model->kbLoading());
    QCOMPARE(s.client(kAccountA)->callCount("kbList"), 0);
    QCOMPARE(s.client(kAccountB)->calls(), QStringList{"kbList(1, 50, 0, , )"});
    QCOMPARE(s.env.logLines,
             QStringList{"[VRN] Wissensdatenbank b.example fehlgeschlagen: Kaputt 50%s"});
    QVERIFY(s.model->kbArticles().isEmpty());
    // A failing account in the list is logged and not shown as an error, unlike a failed vote.
    QVERIFY(!s.model->errorMessage());

    // An account without a client is skipped just as quietly.
    s.env.logLines.clear();
    s.d().clients.remove(kAccountB);
    s.model->loadKb();
    s.env.settle();
    // Still the one call from the first load.
    QCOMPARE(s.client(kAccountB)->callCount("kbList"), 1);
    QVERIFY(s.env.logLines.isEmpty());
  }

  void oneArticleOfTwoAccountsIsListedTwiceAndOpensOnItsOwnServer() {
    SignedInAccounts s;
    s.openConversation(kAccountA, 104);
    for (const QString& key : {kAccountA, kAccountB}) {
      s.client(key)->answer("kbList", page({article(11, "Passwort"), article(12, "Export")}));
      // The content is the account's key, so the sheet shows which server answered.
      s.client(key)->answer("kbGet", article(11, "Passwort", key));
    }
    s.model->loadKb();
    s.env.settle();
    QCOMPARE(rowKeys(*s.model), (QStringList{kAccountA + "#11", kAccountA + "#12",
                                             kAccountB + "#11", kAccountB + "#12"}));
    QCOMPARE(s.model->kbArticlesModel()->rowCount(), 4);

    // Rows are grouped by account, A's two first, so index 2 is B's article 11, the same id as row
    // 0.
    const AccountArticle row = s.model->kbArticles().at(2);
    s.model->openKb(row.accountKey, row.article);
    QCOMPARE(s.model->articleAccountKey(), kAccountB);
    // The sheet shows the list's row at once; the full article replaces it when kbGet answers.
    QCOMPARE(s.model->kbSelected(), std::optional(row.article));
    s.env.settle();
    // The filter drops calls that do not belong to the knowledge base, and mid(1) skips the kbList
    // of the load. What is left shows that the view is counted before the article is fetched, so
    // the fetched count can include it.
    QCOMPARE(s.client(kAccountB)->calls().filter("kb").mid(1),
             (QStringList{"kbIncrementViews(11)", "kbGet(11)"}));
    QCOMPARE(s.client(kAccountA)->callCount("kbIncrementViews"), 0);
    QCOMPARE(s.model->kbSelected()->content, std::optional<QString>(kAccountB));
    // The open conversation stays on its account.
    QCOMPARE(s.model->selectedAccountKey(), kAccountA);
    QCOMPARE(s.model->resolvedKey(), std::optional(kAccountA));
  }

  void aSearchResultOpensOnTheSearchedAccount() {
    SignedInAccounts s;
    // With both accounts in scope, the open conversation decides which one is searched: here B,
    // and A gets no search.
    s.openConversation(kAccountB, 105);
    s.client(kAccountB)->answer("kbSearch", QList<FfiKbArticle>{article(13, "Intern")});
    // Surrounding spaces and line breaks are cut off before the text is sent.
    s.model->searchKb("  Passwort \n");
    QVERIFY(s.model->kbLoading());
    s.env.settle();
    QVERIFY(!s.model->kbLoading());
    QCOMPARE(s.client(kAccountB)->calls(), QStringList{"kbSearch(Passwort, 30)"});
    QCOMPARE(rowKeys(*s.model), QStringList{kAccountB + "#13"});
    const AccountArticle row = s.model->kbArticles().at(0);
    s.model->openKb(row.accountKey, row.article);
    s.env.settle();
    QCOMPARE(s.client(kAccountB)->callCount("kbGet"), 1);
    QCOMPARE(s.client(kAccountA)->callCount("kbGet"), 0);
  }

  void aBlankSearchReloadsAndASearchWithoutClientDoesNothing() {
    // With no account signed in there is no client to ask, so loading must not even start; nothing
    // would end it again.
    SignedInAccounts s(QList<QString>{});
    QSignalSpy loading(s.model.get(), &SessionModel::kbLoadingChanged);
    s.model->searchKb("Passwort");
    QCOMPARE(loading.count(), 0);

    SignedInAccounts t;
    // Blank after trimming counts as no search, and the list is loaded from every account in scope
    // instead.
    t.model->searchKb(" \n\t ");
    t.env.settle();
    QCOMPARE(t.client(kAccountA)->callCount("kbSearch"), 0);
    QCOMPARE(t.client(kAccountA)->callCount("kbList"), 1);
    QCOMPARE(t.client(kAccountB)->callCount("kbList"), 1);
  }

  void onlyTheLatestLoadOrSearchPublishes() {
    SignedInAccounts s({kAccountA});
    auto a = s.client(kAccountA);
    a->answer("kbList", page({article(11, "Liste")}));
    a->answer("kbSearch", QList<FfiKbArticle>{article(12, "Treffer")});
    // Both calls are held so that the older load can be ended first while the newer search is
    // still running.
    a->hold("kbList");
    a->hold("kbSearch");
    s.model->loadKb();
    QVERIFY(s.env.waitFor([&] { return a->callCount("kbList") == 1; }));
    s.model->searchKb("Treffer");
    QVERIFY(s.env.waitFor([&] { return a->callCount("kbSearch") == 1; }));
    a->release("kbList");
    // The search still occupies a pool thread, so a count of one means the load's thread has
    // finished.
    QVERIFY(s.env.waitFor([&] { return s.env.pool->activeThreadCount() == 1; }));
    // Delivers the load's queued result. Without this the checks below would pass merely because
    // the result had not arrived yet.
    QCoreApplication::sendPostedEvents();
    // The older load ended: nothing published, still loading.
    QVERIFY(s.model->kbArticles().isEmpty());
    QVERIFY(s.model->kbLoading());
    a->release("kbSearch");
    s.env.settle();
    QVERIFY(!s.model->kbLoading());
    QCOMPARE(rowKeys(*s.model), QStringList{kAccountA + "#12"});

    // A search overtaken by a load is dropped, its failure too.
    a->fail("kbSearch", FfiApiError(FfiApiError::Kind::Server, "zu spät"));
    a->hold("kbSearch");
    s.model->searchKb("x");
    QVERIFY(s.env.waitFor([&] { return a->callCount("kbSearch") == 2; }));
    s.model->loadKb();
    // settle() is no use here while the search is held, so the wait is for the end of loading,
    // which the newer load brings about.
    QVERIFY(s.env.waitFor([&] { return !s.model->kbLoading(); }));
    a->release("kbSearch");
    s.env.settle();
    // The earlier kbList answer still applies, so article 11 is listed and the late search failure
    // has neither cleared it nor set an error.
    QCOMPARE(rowKeys(*s.model), QStringList{kAccountA + "#11"});
    QVERIFY(!s.model->errorMessage());
  }

  void votesAreOncePerAccountAndIdAndAFailedVoteStaysVoted() {
    SignedInAccounts s;
    s.client(kAccountB)->fail("kbVote", FfiApiError(FfiApiError::Kind::Forbidden, "Keine Stimme"));
    s.model->voteKb(11, true);  // no sheet: no account to vote on
    QVERIFY(s.model->kbVotedIds().isEmpty());

    s.model->openKb(kAccountA, article(11, "Passwort"));
    s.model->voteKb(11, true);
    // The first vote already marked the article before its call was answered, so this second one
    // is dropped, even with the opposite value.
    s.model->voteKb(11, false);
    QVERIFY(s.model->kbVoted(kAccountA, 11));
    s.env.settle();
    QCOMPARE(s.client(kAccountA)->calls().filter("kbVote"), QStringList{"kbVote(11, true)"});

    s.model->openKb(kAccountB, article(11, "Passwort"));
    // Votes are remembered per account and id: A's vote on 11 leaves B's article 11 open.
    QVERIFY(!s.model->kbVoted(kAccountB, 11));
    s.model->voteKb(11, false);
    s.env.settle();
    QCOMPARE(s.client(kAccountB)->calls().filter("kbVote"), QStringList{"kbVote(11, false)"});
    // The mark is not taken back when the server refuses, so the agent sees the error but cannot
    // vote again.
    QVERIFY(s.model->kbVoted(kAccountB, 11));
    QCOMPARE(s.model->errorMessage(), std::optional<QString>("Keine Stimme"));
  }

  void aFailedViewCountStillFetchesAndALateFetchIsDropped() {
    SignedInAccounts s;
    auto a = s.client(kAccountA);
    a->fail("kbIncrementViews", FfiApiError(FfiApiError::Kind::Server, "nein"));
    a->answer("kbGet", article(11, "Passwort", "voll"));
    s.model->openKb(kAccountA, article(11, "Passwort"));
    s.env.settle();
    // Counting the view and fetching the article are separate steps; a failure of the first
    // neither stops the second nor is shown.
    QCOMPARE(a->calls(), (QStringList{"kbIncrementViews(11)", "kbGet(11)"}));
    QCOMPARE(s.model->kbSelected()->content, std::optional<QString>("voll"));
    QVERIFY(!s.model->errorMessage());

    // The same id on the other account is another article: A's late answer does not land there.
    a->hold("kbGet");
    // Opening the same article again fetches it again, which gives a second kbGet to hold.
    s.model->openKb(kAccountA, article(11, "Passwort"));
    QVERIFY(s.env.waitFor([&] { return a->callCount("kbGet") == 2; }));
    s.model->openKb(kAccountB, article(11, "Anderes"));
    s.client(kAccountB)->hold("kbGet");
    a->release("kbGet");
    QVERIFY(s.env.waitFor([&] { return s.client(kAccountB)->callCount("kbGet") == 1; }));
    // One busy thread is left, B's held kbGet, so A's fetch has ended and its result is queued or
    // already delivered.
    QVERIFY(s.env.waitFor([&] { return s.env.pool->activeThreadCount() == 1; }));
    QCoreApplication::sendPostedEvents();
    // Had the late answer been matched by id alone, A's "Passwort" would have replaced B's article
    // 11 here.
    QCOMPARE(s.model->kbSelected()->title, QStringLiteral("Anderes"));
    s.client(kAccountB)->release("kbGet");
    s.env.settle();
  }

  void withoutTheArticlesAccountNothingOpens() {
    SignedInAccounts s({kAccountA});
    // B is not signed in, and the empty key below names no account; neither may fall back to A.
    s.model->openKb(kAccountB, article(11, "Passwort"));
    s.model->openKb({}, article(11, "Passwort"));
    QVERIFY(!s.model->kbSelected());
    s.env.settle();
    QCOMPARE(s.client(kAccountA)->callCount("kbIncrementViews"), 0);
  }
};

QTEST_GUILESS_MAIN(KnowledgeBaseTest)
#include "tst_knowledge_base.moc"
