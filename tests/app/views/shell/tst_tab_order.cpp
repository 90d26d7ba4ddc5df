// The main view from the keyboard: Tab and Shift+Tab go through the same controls in the order
// they stand on screen, the open conversation's header, messages and composer included.
#include <QTabBar>
#include <QTest>

#include "model/session_model.h"
#include "session_rig.h"
#include "view_test_support.h"
#include "views/common/segmented_control.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_drafts.h"
#include "views/sessions/scope_picker.h"
#include "views/shell/main_view.h"
#include "views/shell/sessions_tab.h"

using namespace varnel::app::views;
using namespace varnel::testing;

namespace {

const SessionRig::Account kAnna{QStringLiteral("https://a.example"), 1, "Alpha"};
const SessionRig::Account kBea{QStringLiteral("https://b.example"), 1, "Beta"};

// The main view shown and active over signed-in accounts (assign and reply permissions), with
// session 104 of the first account open in `status` and a draft in the composer.
struct MainViewRig : SessionRig {
  MainViewRig(const QList<Account>& signedIn, const QString& status) : SessionRig(signedIn) {
    signInAll();
    drafts = std::make_unique<ConversationDrafts>(*model);
    view = std::make_unique<MainView>(*model, *drafts);
    view->resize(1100, 700);
    view->show();
    view->activateWindow();
    (void)QTest::qWaitForWindowActive(view.get());
    auto s = session(104, std::nullopt, QStringLiteral("Kundin 104"), status);
    client(accounts.first())
        ->answer("getSession", varnel::app::bindings::FfiGetSession{
                                   s, {message(1, 104, QStringLiteral("Hallo"))}, false});
    model->open(accounts.first().key(), s);
    env.settle();
    QCoreApplication::processEvents();
    composer()->edit()->setPlainText(QStringLiteral("Guten Tag"));
  }
  ~MainViewRig() { view.reset(); }

  ComposerBar* composer() const { return view->findChild<ComposerBar*>(); }

  std::unique_ptr<ConversationDrafts> drafts;
  std::unique_ptr<MainView> view;
};

// What the agent hears for a stop; the segments of a segmented control count as one control.
QString stopName(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<SegmentedControl*>(w)) return QStringLiteral("Liste");
  }
  if (qobject_cast<QTabBar*>(widget)) return QStringLiteral("Tabs");
  if (qobject_cast<ScopePicker*>(widget)) return QStringLiteral("Anzeige");
  if (qobject_cast<AccountPicker*>(widget)) return QStringLiteral("Anwesenheit");
  const QString name = widget->accessibleName();
  return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

}  // namespace

class TabOrderTest : public QObject {
  Q_OBJECT

 private slots:
  // From the composer round the whole view: Tab reaches the header's actions, the messages and
  // the composer's tools; Shift+Tab visits the same stops the other way round.
  void tabAndShiftTabGoRoundTheScreenInOrder_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("accounts");
    QTest::addColumn<QStringList>("header");
    QTest::newRow("waiting") << "queue" << 1
                             << QStringList{"Übernehmen", "Übergeben", "Schließen", "Kontext"};
    QTest::newRow("active, two accounts")
        << "active" << 2 << QStringList{"Übergeben", "Schließen", "Kontext"};
    QTest::newRow("closed") << "closed" << 1 << QStringList{"Übergeben", "Kontext"};
  }
  void tabAndShiftTabGoRoundTheScreenInOrder() {
    QFETCH(QString, status);
    QFETCH(int, accounts);
    QFETCH(QStringList, header);
    MainViewRig rig(
        accounts == 2 ? QList<SessionRig::Account>{kAnna, kBea} : QList<SessionRig::Account>{kAnna},
        status);
    ComposerEdit* edit = rig.composer()->edit();
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());

    QStringList expected{"Senden", "Tabs"};
    if (accounts == 2) expected << "Anzeige";
    expected << "Liste"
             << "Sitzungen"
             << "Anwesenheit" << header << "Nachrichten"
             << "Notiz"
             << "Textbausteine"
             << "Anhang"
             << "Nachricht";
    const QList<QWidget*> forward = tabWalk(true);
    QCOMPARE(walkNames(forward, stopName), expected);

    QCOMPARE(forward.last(), edit);
    QCOMPARE(tabWalk(false), reversedWalk(forward));
  }

  // A conversation opened after another was closed is made anew: it takes the same place.
  void aConversationOpenedAgainTakesItsPlace() {
    MainViewRig rig({kAnna}, QStringLiteral("active"));
    // As a sign-out of the conversation's account leaves the pane.
    rig.d().selected.reset();
    rig.d().selectedAccountKey.clear();
    rig.d().changed(&varnel::app::model::SessionModel::selectedChanged);
    QCoreApplication::processEvents();
    QVERIFY(!rig.composer());
    auto s = session(105, std::nullopt, QStringLiteral("Kundin 105"), QStringLiteral("active"));
    rig.client(kAnna)->answer("getSession",
                              varnel::app::bindings::FfiGetSession{s, {message(2, 105)}, false});
    rig.model->open(kAnna.key(), s);
    rig.env.settle();
    QCoreApplication::processEvents();
    QVERIFY(rig.composer());
    rig.view->sessionsTab()->findChild<AccountPicker*>()->setFocus(Qt::TabFocusReason);
    QStringList names = walkNames(tabWalk(true), stopName);
    QCOMPARE(names.mid(0, 4), (QStringList{"Übergeben", "Schließen", "Kontext", "Nachrichten"}));
  }
};

QTEST_MAIN(TabOrderTest)
#include "tst_tab_order.moc"
