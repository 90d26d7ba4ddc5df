// A settings view over a session model with fake clients and a login item in a temporary folder.
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/login_item.h"
#include "session_rig.h"
#include "view_test_support.h"
#include "views/settings/settings_view.h"

namespace varnel::testing {

inline const SessionRig::Account kAlpha{QStringLiteral("https://a.example"), 1, "Alpha"};
inline const SessionRig::Account kBeta{QStringLiteral("https://b.example"), 2, "Beta"};

struct SettingsRig : SessionRig {
  // Stores `stored` (the first active) and signs in those listed in `signedIn`.
  explicit SettingsRig(const QList<Account>& stored = {kAlpha},
                       const QList<Account>& signedIn = {kAlpha})
      : SessionRig(stored),
        loginItem(autostart.filePath(QStringLiteral("autostart")),
                  QCoreApplication::applicationFilePath(), env.settings, false,
                  [this](const QString& line) { loginLog.append(line); }) {
    for (const auto& a : signedIn) signIn(a);
  }
  ~SettingsRig() { view.reset(); }

  // The view, with `openManagement` making its management dialogs.
  app::views::SettingsView& build(app::views::SettingsView::ManagementOpener openManagement = {}) {
    view = std::make_unique<app::views::SettingsView>(*model, loginItem, std::move(openManagement));
    view->resize(560, 620);
    view->show();
    (void)QTest::qWaitForWindowExposed(view.get());
    return *view;
  }
  void setLink(const Account& a, std::optional<app::model::LinkState> state) {
    if (state) {
      d().linkStates.insert(a.key(), *state);
    } else {
      d().linkStates.remove(a.key());
    }
    d().changed(&app::model::SessionModel::linkStatesChanged);
  }

  QTemporaryDir autostart;
  QStringList loginLog;
  app::platform::LoginItem loginItem;
  std::unique_ptr<app::views::SettingsView> view;
};

}  // namespace varnel::testing
