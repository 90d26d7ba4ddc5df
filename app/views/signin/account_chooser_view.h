// AccountChooserView: the stored accounts to sign in again, "Neuer Zugang …" and the error line.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "bindings/records.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// One account as a focusable button that paints its lines as plain text (a button's own text
// would turn '&' into a mnemonic). Return, Enter and Space click it. Main thread.
class ChooserRow final : public QAbstractButton {
  Q_OBJECT

 public:
  ChooserRow(const bindings::FfiAccount& account, QWidget* parent = nullptr);
  const bindings::FfiAccount& account() const { return account_; }
  QString mainLine() const { return mainLine_; }
  QString subtitle() const { return subtitle_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bindings::FfiAccount account_;
  QString mainLine_;
  QString subtitle_;
};

// Follows the model's accounts and error message; holds no state. Scrolls when the accounts do
// not fit. Main thread.
class AccountChooserView final : public QWidget {
  Q_OBJECT

 public:
  explicit AccountChooserView(model::SessionModel& model, QWidget* parent = nullptr);

  QList<ChooserRow*> rows() const { return rows_; }
  QPushButton* newAccountButton() const { return newAccount_; }
  QLabel* errorLabel() const { return error_; }

 private:
  void rebuildRows();
  void showError();

  model::SessionModel& model_;
  QVBoxLayout* rowsLayout_;
  QList<ChooserRow*> rows_;
  QPushButton* newAccount_;
  QLabel* error_;
};

}  // namespace varnel::app::views
