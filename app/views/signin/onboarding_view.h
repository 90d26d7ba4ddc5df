// OnboardingView: the sign-in screen: the account chooser, or the form (QR pairing, password,
// re-sign-in) with the phone approval and the code field.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class AccountChooserView;
class BusyIndicator;
class CodeFeld;
class FreigabeAnsicht;
class SegmentedControl;

// Holds mode, pairing text, password and code for its life (password and code are emptied when
// the sign-in target changes, kept across failed attempts); server address and user name live
// in the user defaults and are written on every edit. Return in a field triggers "Pairen" or
// "Anmelden" exactly when that button is enabled; Escape triggers a shown cancel button. When
// the password form appears with server and user filled in, the password field takes the focus
// (the code field takes it when it appears). Main thread.
class OnboardingView final : public QWidget {
  Q_OBJECT

 public:
  explicit OnboardingView(model::SessionModel& model, QWidget* parent = nullptr);

  // 0 = QR pairing, 1 = password.
  int mode() const { return mode_; }
  QString subtitle() const;

  // For tests. The chooser and the form (with every control in it) are made when first shown;
  // before that they are null.
  AccountChooserView* chooser() const { return chooser_; }
  QScrollArea* formArea() const { return formArea_; }
  SegmentedControl* modePicker() const { return picker_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QLabel* errorLabel() const { return error_; }
  QLineEdit* qrEdit() const { return qrEdit_; }
  QPushButton* pairButton() const { return pair_; }
  QLineEdit* serverEdit() const { return server_; }
  QLineEdit* userEdit() const { return user_; }
  QLineEdit* passwordEdit() const { return password_; }
  CodeFeld* codeFeld() const { return code_; }
  QPushButton* signInButton() const { return signIn_; }
  QPushButton* cancelButton() const { return cancel_; }
  QWidget* reauthHeader() const { return reauthHeader_; }
  QLabel* reauthMainLine() const { return reauthMain_; }
  QLabel* reauthSubLine() const { return reauthSub_; }
  FreigabeAnsicht* approvalView() const;
  BusyIndicator* busyIndicator() const { return busy_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildForm();
  QWidget* buildQrForm(QWidget* parent);
  QWidget* buildPasswordForm(QWidget* parent);
  void refresh();
  void refreshApproval();
  void refreshTarget();
  void refreshButtons();
  // Whether the form asks for a server address, a user name (the re-sign-in form asks for less).
  bool needsServer() const;
  bool needsUser() const;
  // Focus to the password when the password form has just appeared with the rest filled in.
  void focusPasswordOnAppearing();
  void submitQr();
  void submitPassword(bool fromCodeField);
  void cancel();

  model::SessionModel& model_;
  int mode_ = 0;
  // The account key being signed in again, or none: when it changes, password and code go.
  std::optional<QString> target_;
  // The password form was shown at the last refresh.
  bool passwordShown_ = false;

  QStackedWidget* pages_ = nullptr;
  AccountChooserView* chooser_ = nullptr;
  QScrollArea* formArea_ = nullptr;
  QLabel* subtitle_ = nullptr;
  SegmentedControl* picker_ = nullptr;
  QStackedWidget* main_ = nullptr;
  QWidget* approvalPage_ = nullptr;
  QPointer<FreigabeAnsicht> approval_;
  QWidget* qrForm_ = nullptr;
  QWidget* passwordForm_ = nullptr;
  QLineEdit* qrEdit_ = nullptr;
  QPushButton* pair_ = nullptr;
  QWidget* reauthHeader_ = nullptr;
  QLabel* reauthMain_ = nullptr;
  QLabel* reauthSub_ = nullptr;
  QLineEdit* server_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  CodeFeld* code_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QPushButton* cancel_ = nullptr;
  BusyIndicator* busy_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace varnel::app::views
