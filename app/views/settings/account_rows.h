// The settings view's "Konten" box: one row of widgets per stored account.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QPointer>

#include "bindings/records.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// One stored account: connection dot, label, user name, polling note, re-sign-in link and
// "Abmelden". Updated in place by `show`. Main thread.
class AccountRow final : public QWidget {
  Q_OBJECT

 public:
  AccountRow(model::SessionModel& model, const QString& key, QWidget* parent = nullptr);

  const QString& key() const { return key_; }
  // Shows the account's current data from the model.
  void showAccount(const bindings::FfiAccount& account, bool dividerBelow);

  bool dotLit() const { return dotLit_; }
  QLabel* label() const { return label_; }
  QLabel* userName() const { return userName_; }
  QWidget* pollingNote() const { return pollingNote_; }
  QPushButton* reauthButton() const { return reauth_; }
  QPushButton* logoutButton() const { return logout_; }
  QWidget* divider() const { return divider_; }

 Q_SIGNALS:
  // The re-sign-in link turned the main window to this account's sign-in form.
  void signInOpened();

 private:
  model::SessionModel& model_;
  QString key_;
  bindings::FfiAccount account_{};
  bool dotLit_ = false;
  QLabel* dot_;
  QLabel* label_;
  QLabel* userName_;
  QWidget* pollingNote_;
  QPushButton* reauth_;
  QPushButton* logout_;
  QWidget* divider_;
};

// Rows follow `accounts` by key: kept rows are updated, gone rows leave with deleteLater (a row
// may be going because of its own "Abmelden" click), new rows are inserted in store order.
class AccountsBox final : public QGroupBox {
  Q_OBJECT

 public:
  explicit AccountsBox(model::SessionModel& model, QWidget* parent = nullptr);

  // The live rows, in store order.
  QList<AccountRow*> rows() const;
  AccountRow* row(const QString& key) const;
  QPushButton* addButton() const { return add_; }

 Q_SIGNALS:
  // "Konto hinzufügen" or a row's re-sign-in link turned the main window to a sign-in form.
  void signInOpened();

 private:
  void sync();

  model::SessionModel& model_;
  QVBoxLayout* rowsLayout_;
  QList<QPointer<AccountRow>> rows_;
  QPushButton* add_;
};

}  // namespace varnel::app::views
