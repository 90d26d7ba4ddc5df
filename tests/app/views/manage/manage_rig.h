// Management dialogs over a session model with two signed-in fake accounts (Alpha active).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <memory>

#include "session_rig.h"
#include "view_test_support.h"

namespace varnel::testing {

inline const SessionRig::Account kAlpha{QStringLiteral("https://a.example"), 1, "Alpha"};
inline const SessionRig::Account kBeta{QStringLiteral("https://b.example"), 2, "Beta"};

struct ManageRig : SessionRig {
  explicit ManageRig(const QList<Account>& stored = {kAlpha, kBeta}) : SessionRig(stored) {
    signInAll();
    host.resize(560, 620);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
  }

  // Opens a conversation of `a` without asking its server: the resolved account moves there.
  void openConversationOf(const Account& a, int64_t sessionId = 7) {
    d().selected = session(sessionId);
    d().selectedAccountKey = a.key();
    d().changed(&app::model::SessionModel::selectedChanged);
  }
  // Opens a dialog of type D over the host and waits until its first load is answered.
  template <typename D>
  D* open() {
    auto* dialog = new D(*model, &host);
    dialog->open();
    (void)QTest::qWaitForWindowExposed(dialog);
    env.settle();
    return dialog;
  }
  // Sends a key to the focused widget of `window`.
  static void key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(target, key, mods);
  }

  QWidget host;
};

// Lets delayed item layouts run, then grabs the widget into the screenshots folder.
inline void shot(QWidget* widget, const QString& name) {
  QTest::qWait(30);
  saveScreenshot(widget, name);
}

inline app::bindings::FfiCannedResponse canned(int64_t id, const QString& shortcut,
                                               std::optional<QString> category = {}) {
  return {id, shortcut, QStringLiteral("Titel %1").arg(id),
          QStringLiteral("Zeile eins\nZeile zwei\nZeile drei"), std::move(category)};
}

inline app::bindings::FfiDepartment department(int64_t id, const QString& name,
                                               std::optional<QString> description = {},
                                               bool active = true,
                                               std::optional<int64_t> sortOrder = {},
                                               std::optional<bool> autoAssign = {}) {
  return {id, name, std::move(description), active, sortOrder, autoAssign};
}

inline app::bindings::FfiDepartmentMember agent(int64_t id, const QString& name,
                                                std::optional<QString> email = {}) {
  return {id, name, std::move(email)};
}

}  // namespace varnel::testing
