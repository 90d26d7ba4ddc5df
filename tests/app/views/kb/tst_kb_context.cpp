// The context panel over the conversation view: sections by permission, customer, earlier
// sessions and related articles on the conversation's account, the assistant and its draft.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "../conversation/conversation_fixture.h"
#include "views/common/busy_indicator.h"
#include "views/common/elided_label.h"
#include "views/conversation/conversation_header.h"
#include "views/kb/article_dialog.h"
#include "views/kb/article_list_view.h"
#include "views/kb/article_presenter.h"
#include "views/kb/context_panel.h"
#include "views/kb/context_rules.h"

using namespace varnel::app::views;
using namespace varnel::testing;
using varnel::app::bindings::FfiAiResult;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiCustomerHistory;
using varnel::app::bindings::FfiKbArticle;
using varnel::app::bindings::FfiSession;
using varnel::app::model::ListedSession;
using varnel::app::model::SessionModelProbe;

namespace {

// Tells whether `w` would show if its window did. Unlike isVisible(), it does not depend on the
// window being on screen, so it judges only what the panel itself hides.
bool shown(QWidget* w) {
  return w->isVisibleTo(w->window());
}

// `lastMessage` is passed on as it is: std::nullopt and an engaged empty string are different
// cases, which earlierSessionText() below tells apart.
FfiSession earlier(int64_t id, std::optional<QString> lastMessage, const QString& status) {
  FfiSession s = session(id, std::nullopt, QStringLiteral("Kundin 104"), status);
  s.lastMessage = std::move(lastMessage);
  return s;
}

// An article as a search returns it; std::nullopt for `relevance` stands for a result without a
// score, which gets no percentage.
FfiKbArticle related(int64_t id, const QString& title, std::optional<double> relevance) {
  FfiKbArticle a{};
  a.id = id;
  a.title = title;
  a.visibility = QStringLiteral("public");
  a.relevance = relevance;
  return a;
}

// Clicks the middle of a row. The rectangle is relative to the viewport, which is why the viewport
// receives the click, and the row must be laid out and in view.
struct KbRigClick {
  static void row(QListView* list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
};

// The conversation rig with the main window's article presenter and an open panel.
struct PanelRig : ConversationRig {
  PanelRig() { presenter = new ArticlePresenter(*model, view.get()); }
  // Opens the panel the way the main window does and lets pending replies arrive. Replies that the
  // panel should already show must be scripted on the client before this call; those scripted
  // afterwards serve only later requests.
  ContextPanel* openPanel() {
    view->header()->contextButton()->click();  // loadContext, then the panel
    panel = ContextPanel::present(*model, edit(), view.get());
    env.settle();
    return panel;
  }
  ArticlePresenter* presenter;
  // Turns null when the panel is destroyed, so waiting for `!rig.panel` waits for its deletion and
  // not just for it to hide. A raw pointer from openPanel() must not be used after that.
  QPointer<ContextPanel> panel;
};

}  // namespace

class KbContextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void relevance_data() {
    QTest::addColumn<double>("relevance");
    QTest::addColumn<QString>("text");  // empty: no percentage
    QTest::newRow("0.5") << 0.5 << "50%";
    // 0.125 * 100 is exactly 12.5, and a half rounds away from zero to 13; rounding to even would
    // give 12.
    QTest::newRow("0.125 rounds away from zero") << 0.125 << "13%";
    // 0.145 has no exact binary form: times 100 it comes out slightly under 14.5 and therefore
    // rounds down to 14.
    QTest::newRow("0.145 is just below 14.5") << 0.145 << "14%";
    QTest::newRow("0.875") << 0.875 << "88%";
    // -0.5 after scaling; away from zero means -1 here, where adding 0.5 and flooring would give
    // 0.
    QTest::newRow("-0.005") << -0.005 << "-1%";
    QTest::newRow("1.25 unclamped") << 1.25 << "125%";
    QTest::newRow("0") << 0.0 << "0%";
    // 9.2e16 * 100 is 9.2e18, still below 2^63, which is about 9.223e18, so it fits a signed
    // 64-bit integer.
    QTest::newRow("just inside 64 bits") << 9.2e16 << "9200000000000000000%";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("1e300") << 1e300 << "";
    // Scaled by 100 this reaches 2^63, one more than the largest signed 64-bit value. Converting
    // it would be undefined, so there is no percentage.
    QTest::newRow("2^63 / 100") << 9.223372036854775808e16 << "";
    QTest::newRow("-1e300") << -1e300 << "";
  }
  void relevance() {
    QFETCH(double, relevance);
    QFETCH(QString, text);
    const auto percent = relevancePercent(relevance);
    // An expected empty text stands for "no value", since value_or() turns std::nullopt into an
    // empty string.
    QCOMPARE(percent.value_or(QString()), text);
    QVERIFY(!relevancePercent(std::nullopt));
  }

  void earlierSessionText() {
    // The qualified name is needed: inside the class the plain name finds this test slot and not
    // the function under test.
    QCOMPARE(varnel::app::views::earlierSessionText(earlier(7, std::nullopt, "closed")),
             QStringLiteral("Session #7"));
    // An engaged but empty message stays empty. Only a missing one falls back to the session
    // number, so the check must be on the optional and not on the text.
    QCOMPARE(varnel::app::views::earlierSessionText(earlier(7, QString(), "closed")), QString());
    QCOMPARE(varnel::app::views::earlierSessionText(earlier(7, "Hallo", "closed")), "Hallo");
  }

  void sectionsByPermission_data() {
    QTest::addColumn<int>("perms");  // -1 no profile; bit 0 chat, bit 1 kbView
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<bool>("articles");
    QTest::newRow("both") << 3 << true << true;
    QTest::newRow("chat only") << 1 << true << false;
    QTest::newRow("kb only") << 2 << false << true;
    QTest::newRow("neither") << 0 << false << false;
    QTest::newRow("no profile") << -1 << false << false;
  }
  // Permissions change after the panel has opened, so this tests that an open panel follows them
  // and not just that it starts out right.
  void sectionsByPermission() {
    QFETCH(int, perms);
    QFETCH(bool, assistant);
    QFETCH(bool, articles);
    PanelRig rig;
    ContextPanel* panel = rig.openPanel();
    if (perms < 0) {
      rig.d().meByAccount.clear();
    } else {
      // Both accounts get the same permissions, so the outcome does not depend on which one owns
      // the conversation. For perms = 2, `perms & 1` is 0 and `perms & 2` is 2, which converts to
      // true: articles without the assistant.
      for (const auto& a : rig.accounts) {
        rig.d().meByAccount[a.key()].permissions.chat = perms & 1;
        rig.d().meByAccount[a.key()].permissions.kbView = perms & 2;
      }
    }
    // The test writes to the model's data directly, so it must also send the change signal and
    // recompute the derived values itself; otherwise the panel would not learn of the change.
    rig.d().changed(&varnel::app::model::SessionModel::meByAccountChanged);
    rig.d().refreshDerived();
    QCOMPARE(shown(panel->assistantSection()), assistant);
    QCOMPARE(shown(panel->articlesSection()), articles);
  }

  void customerBlock() {
    PanelRig rig;
    ContextPanel* panel = rig.openPanel();
    QVERIFY(panel->isVisible());
    // Blocks only the conversation's window and its parents, not the application's other windows.
    QCOMPARE(panel->windowModality(), Qt::WindowModal);
    QVERIFY(panel->minimumWidth() >= 420 && panel->minimumHeight() >= 520);
    QCOMPARE(panel->nameLabel()->text(), QStringLiteral("Kundin 104"));
    // Name and address come from the customer. As plain text, any markup in them is shown
    // literally and not interpreted.
    QCOMPARE(panel->nameLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(panel->emailLabel()->text(), QStringLiteral("kundin104@beispiel.de"));
    QCOMPARE(panel->emailLabel()->textFormat(), Qt::PlainText);
    QVERIFY(shown(panel->emailRow()));
    QVERIFY(!shown(panel->phoneRow()));
    // Nothing loaded yet: both lists say "Keine".
    QVERIFY(shown(panel->noHistoryLabel()) && !shown(panel->historyList()));
    QVERIFY(shown(panel->noArticlesLabel()) && !shown(panel->articleList()));
    QCOMPARE(panel->noHistoryLabel()->text(), QStringLiteral("Keine"));

    // Without an open conversation the name line shows "—".
    rig.d().selected.reset();
    // Built directly, without composer or parent, after the selection was cleared: the constructor
    // itself must cope with there being no conversation.
    ContextPanel bare(*rig.model, nullptr, nullptr);
    QCOMPARE(bare.nameLabel()->text(), QStringLiteral("—"));
    // Asked relative to `bare` because that panel is never shown; isVisible() would be false in
    // any case and prove nothing.
    QVERIFY(!bare.emailRow()->isVisibleTo(&bare));
  }

  // A conversation opened from its list row whose fetch failed lacks the customer's e-mail in
  // the header and the panel until a retry brings the record: asking for the context is one,
  // and an open panel follows a later one (the conversation's next poll).
  void theEmailComesWithARetriedFetch() {
    PanelRig rig;
    FfiSession whole = session(105, QStringLiteral("2026-12-16T10:00:00+01:00"),
                               QStringLiteral("Kundin 105"), QStringLiteral("queue"));
    whole.customerEmail = QStringLiteral("kundin105@beispiel.de");
    const FfiApiError unavailable(FfiApiError::Kind::Server, QStringLiteral("Nicht verfügbar"));
    const varnel::app::bindings::FfiGetSession fetched{whole, {}, false};
    ElidedLabel* headerEmail = rig.view->header()->emailLabel();

    // Asking for the context fetches the record again.
    rig.client(kAnna)->fail("getSession", unavailable);
    // `whole` has the address, yet the header must not show it below: a ListedSession opens the
    // conversation without the customer's e-mail.
    rig.model->open(kAnna.key(), ListedSession::of(FfiSession(whole)));
    rig.env.settle();
    QCOMPARE(rig.view->header()->nameLabel()->fullText(), QStringLiteral("Kundin 105"));
    QVERIFY(!shown(headerEmail));
    // Replaces the failure before the panel opens, because the click on the context button in
    // openPanel() is what fetches again.
    rig.client(kAnna)->answer("getSession", fetched);
    ContextPanel* panel = rig.openPanel();
    QVERIFY(shown(panel->emailRow()));
    QCOMPARE(panel->emailLabel()->text(), QStringLiteral("kundin105@beispiel.de"));
    QVERIFY(shown(headerEmail));
    QCOMPARE(headerEmail->fullText(), QStringLiteral("kundin105@beispiel.de"));
    panel->close();

    // The panel opened while the server still fails follows the next poll's fetch.
    rig.client(kBea)->fail("getSession", unavailable);
    rig.model->open(kBea.key(), ListedSession::of(FfiSession(whole)));
    rig.env.settle();
    // `panel` now points to a new panel; the first one was closed above and must not be touched
    // again.
    panel = rig.openPanel();
    QVERIFY(!shown(panel->emailRow()));
    QVERIFY(!shown(headerEmail));
    rig.client(kBea)->answer("getSession", fetched);
    // Runs the poll at once, so the test does not have to wait for a timer.
    SessionModelProbe::pollOpenConversation(*rig.model, kBea.key());
    rig.env.settle();
    // The same panel must still be there: the row has to appear in place and not because the panel
    // was opened anew.
    QVERIFY(rig.panel);
    QVERIFY(shown(panel->emailRow()));
    QCOMPARE(panel->emailLabel()->text(), QStringLiteral("kundin105@beispiel.de"));
    QVERIFY(shown(headerEmail));
  }

  void earlierSessionOpensOnTheConversationsAccount() {
    PanelRig rig;
    // Both accounts know a session 106; the history of anna's conversation names anna's.
    rig.client(kAnna)->answer(
        "customerHistory",
        FfiCustomerHistory{504, {earlier(106, std::nullopt, "closed"), earlier(107, "Hi", "bot")}});
    rig.client(kAnna)->answer("kbArticles", QList<FfiKbArticle>{});
    ContextPanel* panel = rig.openPanel();
    QVERIFY(shown(panel->historyList()) && !shown(panel->noHistoryLabel()));
    QCOMPARE(panel->historyList()->model()->rowCount(), 2);
    // The list is exactly as tall as its rows, here two, so it shows all of them without scrolling
    // inside the panel.
    QCOMPARE(panel->historyList()->height(), 2 * panel->historyList()->sizeHintForRow(0));
    saveScreenshot(panel, QStringLiteral("kb-context-history"));
    auto s106 = session(106, std::nullopt, QStringLiteral("Kundin 104"), QStringLiteral("closed"));
    // Scripted after the panel has opened and before the click, so this reply serves the opening
    // of session 106.
    rig.client(kAnna)->answer("getSession", varnel::app::bindings::FfiGetSession{s106, {}, false});
    KbRigClick::row(panel->historyList(), 0);
    // Choosing an earlier session also closes the panel, which belonged to the conversation being
    // left.
    QVERIFY(rig.env.waitFor([&] { return !rig.panel; }));
    QCOMPARE(rig.model->selected()->id, int64_t(106));
    QCOMPARE(rig.model->selectedAccountKey(), kAnna.key());
    // With the id known to both accounts, only the absence of any fetch through bea's client shows
    // that the account was chosen by the conversation.
    QCOMPARE(rig.client(kBea)->callCount("getSession"), 0);
  }

  void relatedArticleOpensAboveThePanelOnTheConversationsAccount() {
    PanelRig rig;
    rig.client(kAnna)->answer("customerHistory", FfiCustomerHistory{504, {}});
    rig.client(kAnna)->answer("kbArticles",
                              QList<FfiKbArticle>{related(11, "Passwort zurücksetzen", 0.145),
                                                  related(12, "Lieferzeiten", std::nullopt),
                                                  related(13, "Absurd", 1e300)});
    rig.client(kAnna)->answer("kbGet", related(11, "Passwort zurücksetzen", 0.145));
    rig.d().aiSummary = QStringLiteral("Die Kundin kann sich nicht anmelden.");
    // The summary was written straight into the model's data, so its change signal has to be sent
    // by hand.
    rig.d().changed(&varnel::app::model::SessionModel::aiSummaryChanged);
    ContextPanel* panel = rig.openPanel();
    QVERIFY(shown(panel->articleList()));
    QCOMPARE(panel->articleList()->model()->rowCount(), 3);
    KbRigClick::row(panel->articleList(), 0);
    // Checked before settle(): the dialog is there as soon as the row is clicked and does not wait
    // for the article's fetch.
    QVERIFY(rig.presenter->dialog());
    QCOMPARE(rig.model->articleAccountKey(), kAnna.key());
    QCOMPARE(rig.model->selectedAccountKey(), kAnna.key());  // the conversation stays
    rig.env.settle();
    // One opening counts as one view, and only on the account the article belongs to.
    QCOMPARE(rig.client(kAnna)->callCount("kbIncrementViews"), 1);
    QCOMPARE(rig.client(kBea)->callCount("kbIncrementViews"), 0);
    QVERIFY(rig.panel && rig.panel->isVisible());  // underneath
    // Closes the article alone; the panel underneath must survive, which the last check confirms.
    QTest::mouseClick(rig.presenter->dialog()->doneButton(), Qt::LeftButton);
    QVERIFY(!rig.presenter->dialog());
    QVERIFY(rig.panel && rig.panel->isVisible());
  }

  void suggestionReplacesTheDraftUndoably() {
    PanelRig rig;
    rig.type(QStringLiteral("Mein Entwurf"));
    ContextPanel* panel = rig.openPanel();
    // Held before the click, so the request stays in flight and the busy state can be examined;
    // release() below lets the scripted answer through.
    rig.client(kAnna)->hold("aiSuggest");
    rig.client(kAnna)->answer("aiSuggest", FfiAiResult{QStringLiteral("Vorschlag"), {}, {}});
    QTest::mouseClick(panel->suggestButton(), Qt::LeftButton);
    // One request blocks both buttons, so a summary cannot be started while a suggestion is still
    // on its way.
    QVERIFY(!panel->suggestButton()->isEnabled() && !panel->summarizeButton()->isEnabled());
    QVERIFY(shown(panel->busyIndicator()));
    saveScreenshot(panel, QStringLiteral("kb-context-busy"));
    rig.client(kAnna)->release("aiSuggest");
    QVERIFY(rig.env.waitFor([&] { return !rig.panel; }));
    QCOMPARE(rig.edit()->toPlainText(), QStringLiteral("Vorschlag"));
    rig.edit()->setFocus();
    // A single Ctrl+Z must bring back the whole draft. The replacement therefore has to be one
    // edit within the undo history; setPlainText() would clear that history and leave nothing to
    // undo.
    QTest::keyClick(rig.edit(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rig.edit()->toPlainText(), QStringLiteral("Mein Entwurf"));
  }

  void aLateSuggestionForAnotherConversationIsDropped() {
    PanelRig rig;
    rig.type(QStringLiteral("Entwurf"));
    ContextPanel* panel = rig.openPanel();
    rig.client(kAnna)->hold("aiSuggest");
    rig.client(kAnna)->answer("aiSuggest", FfiAiResult{QStringLiteral("Zu spät"), {}, {}});
    QTest::mouseClick(panel->suggestButton(), Qt::LeftButton);
    // Makes sure the request has really gone out for session 104 before the conversation changes;
    // otherwise the reply would not be a late one.
    QVERIFY(rig.client(kAnna)->waitForCall("aiSuggest"));
    // Another conversation opens: the panel closes and the reply is for the old one.
    auto other = session(105, std::nullopt, QStringLiteral("Kunde 105"), QStringLiteral("active"));
    rig.client(kAnna)->answer("getSession", varnel::app::bindings::FfiGetSession{other, {}, false});
    rig.model->open(kAnna.key(), other);
    QVERIFY(rig.env.waitFor([&] { return !rig.panel; }));
    // Only now does the reply for 104 arrive, with 105 open. Writing it into the composer would
    // put it into the wrong customer's draft.
    rig.client(kAnna)->release("aiSuggest");
    rig.env.settle();
    QCOMPARE(rig.edit()->toPlainText(), QString());  // 105's own draft
    rig.openSession(kAnna, 104, {});
    // Back in 104 the draft is as it was typed: the late suggestion was neither shown in 105 nor
    // stored for 104.
    QCOMPARE(rig.edit()->toPlainText(), QStringLiteral("Entwurf"));
  }

  // However the panel closes, the agent goes on in the composer, not where the focus was before
  // (here the messages): after "Fertig" (Return), Escape and an accepted suggestion.
  void closingGivesTheComposerTheFocus_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Fertig") << "done";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("suggestion") << "suggestion";
  }
  void closingGivesTheComposerTheFocus() {
    QFETCH(QString, how);
    PanelRig rig;
    rig.view->activateWindow();
    // Keyboard focus exists only in an active window, so without this wait the focus checks below
    // could fail for no fault of the panel.
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    // Puts the focus somewhere other than the composer. Were it there already, merely restoring
    // the old focus would pass the test too.
    rig.list()->setFocus(Qt::TabFocusReason);
    QVERIFY(rig.list()->hasFocus());
    ContextPanel* panel = rig.openPanel();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    if (how == "done") {
      // Sent to the panel itself and not to the button: Return has to reach "Fertig" as the
      // dialog's default.
      QTest::keyClick(panel, Qt::Key_Return);
    } else if (how == "escape") {
      QTest::keyClick(panel, Qt::Key_Escape);
    } else {
      rig.client(kAnna)->answer("aiSuggest", FfiAiResult{QStringLiteral("Vorschlag"), {}, {}});
      // Space presses the button that has the focus, so an accepted suggestion is tested from the
      // keyboard as well.
      panel->suggestButton()->setFocus(Qt::TabFocusReason);
      QTest::keyClick(panel->suggestButton(), Qt::Key_Space);
    }
    QVERIFY(rig.env.waitFor([&] { return !rig.panel; }));
    if (how == "suggestion") QCOMPARE(rig.edit()->toPlainText(), QStringLiteral("Vorschlag"));
    // The window system gives the conversation's window back its activation.
    rig.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    // Retried, because the focus may move only after the window's activation has been processed.
    QTRY_COMPARE(QApplication::focusWidget(), rig.edit());
  }

  void summaryIsSelectablePlainText() {
    PanelRig rig;
    ContextPanel* panel = rig.openPanel();
    QVERIFY(!shown(panel->summaryBox()));
    rig.client(kAnna)->answer("aiSummarize",
                              FfiAiResult{{}, QStringLiteral("<b>Kurz</b> & knapp"), {}});
    // The request is answered asynchronously; the wait below is on the model's summary, which the
    // panel then displays.
    QTest::mouseClick(panel->summarizeButton(), Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return rig.model->aiSummary().has_value(); }));
    QVERIFY(shown(panel->summaryBox()));
    QCOMPARE(panel->summaryLabel()->text(), QStringLiteral("<b>Kurz</b> & knapp"));
    // The tags in the answer must appear as typed, so the label may not guess at rich text.
    QCOMPARE(panel->summaryLabel()->textFormat(), Qt::PlainText);
    QVERIFY(panel->summaryLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(rig.panel);  // a summary keeps the panel open
  }

  void closesOnDoneAndWhenTheConversationCloses() {
    PanelRig rig;
    rig.openPanel();
    QTest::mouseClick(rig.panel->doneButton(), Qt::LeftButton);
    QVERIFY(rig.env.waitFor([&] { return !rig.panel; }));
    rig.openPanel();
    // Clears the selection without going through the model's own closing, so the signal sent next
    // is what makes the panel close.
    rig.d().selected.reset();
    rig.d().changed(&varnel::app::model::SessionModel::selectedChanged);
    QVERIFY(rig.env.waitFor([&] { return !rig.panel; }));
  }

  void screenshot() {
    PanelRig rig;
    // Session 98 has no last message, so the picture also shows the fallback "Session #98"; the
    // two articles below show 67% and 13%.
    rig.client(kAnna)->answer(
        "customerHistory",
        FfiCustomerHistory{504,
                           {earlier(106, QStringLiteral("Danke, hat geklappt!"), "closed"),
                            earlier(98, std::nullopt, "closed")}});
    rig.client(kAnna)->answer("kbArticles",
                              QList<FfiKbArticle>{related(11, "Passwort zurücksetzen", 0.67),
                                                  related(12, "Lieferzeiten", 0.125)});
    ContextPanel* panel = rig.openPanel();
    rig.d().aiSummary = QStringLiteral(
        "Die Kundin kann sich seit gestern nicht anmelden und hat das Passwort bereits "
        "zweimal zurückgesetzt.");
    rig.d().changed(&varnel::app::model::SessionModel::aiSummaryChanged);
    panel->resize(440, 640);
    // The picture is taken only once the window is on screen at its new size.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    saveScreenshot(panel, QStringLiteral("kb-context-panel"));
  }
};

QTEST_MAIN(KbContextTest)
#include "tst_kb_context.moc"
