// Drafts outlive the conversation view: the main window's pages are made anew on the way through
// the sign-in screen, and a scope change closes the conversation; what the agent typed waits in
// its own conversation.
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "platform/login_item.h"
#include "session_rig.h"
#include "view_test_support.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_drafts.h"
#include "views/settings/settings_view.h"
#include "views/shell/main_window.h"
#include "views/signin/onboarding_view.h"

using namespace varnel::testing;
using varnel::app::model::SessionModel;
using varnel::app::views::ComposerBar;
using varnel::app::views::ConversationDrafts;
using varnel::app::views::MainWindow;

namespace {

const SessionRig::Account kA{QStringLiteral("https://a.example"), 1, "Alpha"};
const SessionRig::Account kB{QStringLiteral("https://b.example"), 2, "Beta"};

QPushButton* buttonNamed(QWidget* root, const QString& text) {
  for (auto* button : root->findChildren<QPushButton*>()) {
    if (button->text() == text && button->isVisible()) return button;
  }
  return nullptr;
}

// Both accounts signed in and the main screen up, in a main window with its drafts.
struct WindowRig : SessionRig {
  WindowRig()
      : SessionRig({kA, kB}),
        loginItem(autostart.filePath(QStringLiteral("autostart")),
                  QCoreApplication::applicationFilePath(), env.settings, false) {
    signInAll();
    d().set(d().phase, SessionModel::Phase::main, &SessionModel::phaseChanged);
    drafts = std::make_unique<ConversationDrafts>(*model);
    window = std::make_unique<MainWindow>(*model, *drafts);
    window->resize(1000, 640);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
  }
  ~WindowRig() {
    settings.reset();
    window.reset();
  }

  void open(const Account& account, int64_t id) {
    auto s =
        session(id, std::nullopt, QStringLiteral("Kundin %1").arg(id), QStringLiteral("active"));
    client(account)->answer("getSession", varnel::app::bindings::FfiGetSession{s, {}, false});
    model->open(account.key(), s);
    env.settle();
  }
  ComposerBar* composer() const { return window->findChild<ComposerBar*>(); }
  void type(const QString& text) { typeText(composer()->edit(), text); }

  QTemporaryDir autostart;
  varnel::app::platform::LoginItem loginItem;
  std::unique_ptr<ConversationDrafts> drafts;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<varnel::app::views::SettingsView> settings;
};

}  // namespace

class ConversationDraftsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void survivesTheSignInScreen() {
    WindowRig rig;
    rig.open(kA, 104);
    QPointer<ComposerBar> first = rig.composer();
    QVERIFY(first);
    rig.type(QStringLiteral("Ich prüfe das für Sie"));
    QTest::mouseClick(first->noteButton(), Qt::LeftButton);

    // Settings → "Konto hinzufügen": the main window shows the sign-in form instead.
    rig.settings = std::make_unique<varnel::app::views::SettingsView>(*rig.model, rig.loginItem);
    rig.settings->show();
    QPushButton* add = buttonNamed(rig.settings.get(), QStringLiteral("Konto hinzufügen"));
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(rig.model->phase(), SessionModel::Phase::onboarding);
    QVERIFY(first.isNull());  // the conversation view went with the main page

    // "Abbrechen": a new main page, the same conversation, the draft back.
    QPushButton* cancel = buttonNamed(rig.window.get(), QStringLiteral("Abbrechen"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(rig.model->phase(), SessionModel::Phase::main);
    ComposerBar* again = rig.composer();
    QVERIFY(again);
    QCOMPARE(again->draft(), QStringLiteral("Ich prüfe das für Sie"));
    QVERIFY(again->noteMode());
    QCOMPARE(again->edit()->placeholderText(), QStringLiteral("Interne Notiz …"));
  }

  void survivesAScopeChange() {
    WindowRig rig;
    rig.open(kA, 104);
    rig.type(QStringLiteral("Für Alpha"));

    rig.model->setDisplay(kB.key());  // closes Alpha's conversation
    rig.env.settle();
    QVERIFY(!rig.composer());
    rig.open(kB, 104);  // the same id on the other server: its own, empty draft
    QCOMPARE(rig.composer()->draft(), QString());
    rig.type(QStringLiteral("Für Beta"));

    rig.model->setDisplay(std::nullopt);
    rig.env.settle();
    rig.open(kA, 104);
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Für Alpha"));
    QVERIFY(!rig.composer()->noteMode());
    rig.open(kB, 104);
    QCOMPARE(rig.composer()->draft(), QStringLiteral("Für Beta"));
  }

  // A draft sent is gone; a switched-on note stays with its conversation.
  void sendingEmptiesOnlyTheText() {
    WindowRig rig;
    rig.open(kA, 104);
    QTest::mouseClick(rig.composer()->noteButton(), Qt::LeftButton);
    rig.type(QStringLiteral("Notiz"));
    QTest::mouseClick(rig.composer()->sendButton(), Qt::LeftButton);
    rig.env.settle();
    QCOMPARE(rig.drafts->draft({kA.key(), 104}), (ConversationDrafts::Draft{QString(), true}));
    rig.open(kA, 105);
    QCOMPARE(rig.drafts->size(), 1);
  }
};

QTEST_MAIN(ConversationDraftsTest)
#include "tst_conversation_drafts.moc"
