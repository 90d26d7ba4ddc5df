// Customer context and the assistant, bound to the conversation they were asked for.
#include <QSignalSpy>
#include <QTest>

#include "signed_in_accounts.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiAiResult;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiCustomerHistory;
using varnel::app::bindings::FfiKbArticle;
using varnel::app::bindings::FfiPermissions;
using varnel::app::bindings::FfiSession;
using namespace varnel::testing;

namespace {

// Filled by position, with only the first flag set, so kbView is refused; a change to the field
// order in FfiPermissions changes what this profile allows.
const FfiPermissions kChatOnly{true, false, false, false, false, false};

FfiSession earlier(int64_t id) {
  FfiSession session{};
  session.id = id;
  session.displayName = "Kundin";
  session.status = "closed";
  return session;
}

// Equal ids give equal articles, so a test can build the expected value anew and compare whole
// lists.
FfiKbArticle related(int64_t id) {
  FfiKbArticle article{};
  article.id = id;
  article.title = "Artikel";
  article.visibility = "public";
  article.relevance = 0.5;
  return article;
}

// Fills only the first field; nullopt stands for an answer that arrived without a suggestion,
// which is not the same as a failed call.
FfiAiResult suggestion(std::optional<QString> text) {
  return FfiAiResult{std::move(text), {}, {}};
}

FfiAiResult summary(std::optional<QString> text) {
  return FfiAiResult{{}, std::move(text), {}};
}

}  // namespace

class ContextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void historyAndRelatedArticlesOnTheConversationsAccount() {
    SignedInAccounts s;
    s.openConversation(kAccountB, 105);
    s.client(kAccountB)->answer("customerHistory",
                                FfiCustomerHistory{504, {earlier(106), earlier(104)}});
    s.client(kAccountB)->answer("kbArticles", QList<FfiKbArticle>{related(11)});
    s.client(kAccountB)->answer("aiSummarize", summary("alt"));
    s.model->aiSummarize();
    s.env.settle();
    QCOMPARE(s.model->aiSummary(), std::optional<QString>("alt"));
    s.model->loadContext(105);
    // Checked before settle: loading clears the old summary at once and does not wait for the new
    // answers.
    QVERIFY(!s.model->aiSummary());
    s.env.settle();
    // Compares the full list in order, so it also proves that each request went out once, and the
    // history before the articles.
    QCOMPARE(s.client(kAccountB)->calls(),
             (QStringList{"aiSummarize(105)", "customerHistory(105)", "kbArticles(105)"}));
    QCOMPARE(s.client(kAccountA)->calls(), QStringList{});
    QCOMPARE(s.model->ctxHistory().size(), 2);
    QCOMPARE(s.model->ctxHistory()[0].id, int64_t(106));
    QCOMPARE(s.model->ctxKb(), (QList<AccountArticle>{{kAccountB, related(11)}}));
  }

  void withoutKbViewNoArticleRequestAndAFailedHistoryStillAsks() {
    SignedInAccounts s;
    s.openConversation(kAccountA, 104);
    // Has to come before loadContext, since the profile decides whether articles are requested.
    s.setPermissions(kAccountA, kChatOnly);
    s.client(kAccountA)->answer("customerHistory", FfiCustomerHistory{504, {earlier(106)}});
    s.model->loadContext(104);
    s.env.settle();
    QCOMPARE(s.client(kAccountA)->calls(), QStringList{"customerHistory(104)"});
    QCOMPARE(s.model->ctxHistory().size(), 1);

    // B's profile grants kbView although A's does not: the conversation's own profile counts.
    s.openConversation(kAccountB, 105);
    s.client(kAccountB)->fail("customerHistory", FfiApiError(FfiApiError::Kind::Server, "x"));
    s.client(kAccountB)->answer("kbArticles", QList<FfiKbArticle>{related(12)});
    s.model->loadContext(105);
    s.env.settle();
    // The failed history leaves its list empty, yet the article request still goes out and no
    // error is shown.
    QVERIFY(s.model->ctxHistory().isEmpty());
    QCOMPARE(s.model->ctxKb().size(), 1);
    QVERIFY(!s.model->errorMessage());
  }

  void aContextForAnotherConversationIsDropped() {
    SignedInAccounts s;
    s.openConversation(kAccountA, 104);
    auto a = s.client(kAccountA);
    a->answer("customerHistory", FfiCustomerHistory{504, {earlier(106)}});
    a->hold("customerHistory");
    s.model->loadContext(104);
    // The request has to be under way before the switch, otherwise the test would not cover a late
    // answer.
    QVERIFY(s.env.waitFor([&] { return a->callCount("customerHistory") == 1; }));
    // Same id on the other server: another customer.
    s.openConversation(kAccountB, 104);
    a->release("customerHistory");
    s.env.settle();
    QVERIFY(s.model->ctxHistory().isEmpty());
    // The article request comes after the history answer, so dropping that answer has to stop the
    // second request too.
    QCOMPARE(a->callCount("kbArticles"), 0);
  }

  void withoutAClientThePreviousContextGoes() {
    SignedInAccounts s({kAccountA});
    s.openConversation(kAccountA, 104);
    s.client(kAccountA)->answer("customerHistory", FfiCustomerHistory{504, {earlier(106)}});
    s.model->loadContext(104);
    s.env.settle();
    QCOMPARE(s.model->ctxHistory().size(), 1);
    s.openConversation(kAccountB, 105);  // B is not signed in
    s.model->loadContext(105);
    // Checked before any events run, so the clearing happens within loadContext itself.
    QVERIFY(s.model->ctxHistory().isEmpty());
    s.env.settle();
    // Still the one call from the first half: A's client does not step in for the account without
    // one.
    QCOMPARE(s.client(kAccountA)->callCount("customerHistory"), 1);
  }

  void aSuggestionGoesIntoItsOwnDraftOnly() {
    SignedInAccounts s;
    auto b = s.client(kAccountB);
    QStringList drafts;
    QObject view;
    const auto into = [&](const QString& text) { drafts.append(text); };

    s.model->aiSuggest(&view, into);  // nothing open
    QVERIFY(!s.model->aiBusy());

    s.openConversation(kAccountB, 105);
    b->answer("aiSuggest", suggestion("Guten Tag"));
    s.model->aiSuggest(&view, into);
    // Busy from the moment of the call, before any answer can have been handled.
    QVERIFY(s.model->aiBusy());
    s.env.settle();
    QVERIFY(!s.model->aiBusy());
    QCOMPARE(drafts, QStringList{"Guten Tag"});
    QCOMPARE(b->calls(), QStringList{"aiSuggest(105)"});

    // No suggestion: the draft stays as it is.
    b->answer("aiSuggest", suggestion(std::nullopt));
    s.model->aiSuggest(&view, into);
    s.env.settle();
    QCOMPARE(drafts.size(), 1);
    QVERIFY(!s.model->aiBusy());

    // Another conversation opened meanwhile: dropped.
    b->answer("aiSuggest", suggestion("Für die andere Kundin"));
    b->hold("aiSuggest");
    s.model->aiSuggest(&view, into);
    // The count includes the two finished suggestions above, so 3 means that this one has started.
    QVERIFY(s.env.waitFor([&] { return b->callCount("aiSuggest") == 3; }));
    // Id 105 again, but on A: only the account tells the two conversations apart.
    s.openConversation(kAccountA, 105);
    b->release("aiSuggest");
    s.env.settle();
    QCOMPARE(drafts.size(), 1);
    // A dropped answer still has to end the busy state, or the model would stay busy for good.
    QVERIFY(!s.model->aiBusy());

    // The view went away: never called.
    s.openConversation(kAccountB, 105);
    auto gone = std::make_unique<QObject>();
    s.model->aiSuggest(gone.get(), into);
    // Destroyed before the event loop runs again, so no delivery could have reached it yet.
    gone.reset();
    s.env.settle();
    QCOMPARE(drafts.size(), 1);
  }

  // The suggestion fails while the summary is held. A flag cleared by whichever request ends first
  // would drop too early here, so the state has to depend on all running requests.
  void aiBusyHoldsWhileAnyRequestRuns() {
    SignedInAccounts s;
    s.openConversation(kAccountA, 104);
    auto a = s.client(kAccountA);
    a->fail("aiSuggest", FfiApiError(FfiApiError::Kind::RateLimited, "Zu viele Anfragen."));
    a->hold("aiSummarize");
    QObject view;
    s.model->aiSummarize();
    s.model->aiSuggest(&view, [](const QString&) { QFAIL("no suggestion expected"); });
    QVERIFY(s.env.waitFor([&] { return s.model->errorMessage().has_value(); }));
    QCOMPARE(*s.model->errorMessage(), QStringLiteral("Zu viele Anfragen."));
    QVERIFY(s.model->aiBusy());
    a->release("aiSummarize");
    s.env.settle();
    QVERIFY(!s.model->aiBusy());
  }

  // Covers three endings of a summary: a text replaces the old one, a failure keeps it and shows
  // the error, and an answer without text clears it.
  void summaries() {
    SignedInAccounts s;
    s.openConversation(kAccountA, 104);
    auto a = s.client(kAccountA);
    a->answer("aiSummarize", summary("Kunde fragt nach Lieferung"));
    s.model->aiSummarize();
    s.env.settle();
    QCOMPARE(s.model->aiSummary(), std::optional<QString>("Kunde fragt nach Lieferung"));

    a->fail("aiSummarize", FfiApiError(FfiApiError::Kind::Server, "Assistent aus"));
    s.model->aiSummarize();
    s.env.settle();
    QCOMPARE(s.model->aiSummary(), std::optional<QString>("Kunde fragt nach Lieferung"));
    QCOMPARE(s.model->errorMessage(), std::optional<QString>("Assistent aus"));

    a->answer("aiSummarize", summary(std::nullopt));
    s.model->aiSummarize();
    s.env.settle();
    QVERIFY(!s.model->aiSummary());

    // A summary of the previous conversation does not land in the next one.
    a->answer("aiSummarize", summary("alt"));
    a->hold("aiSummarize");
    s.model->aiSummarize();
    // Three summaries have ended by now, so the fourth call is the held one.
    QVERIFY(s.env.waitFor([&] { return a->callCount("aiSummarize") == 4; }));
    s.openConversation(kAccountA, 107);
    a->release("aiSummarize");
    s.env.settle();
    // The value was already empty before this request, so anything here could only be the late
    // text "alt".
    QVERIFY(!s.model->aiSummary());
  }
};

QTEST_GUILESS_MAIN(ContextTest)
#include "tst_context.moc"
