// The settings window's content: presence, start options, accounts, profile and management.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}
namespace varnel::app::platform {
class LoginItem;
}

namespace varnel::app::views {

class AccountsBox;
class SegmentedControl;
class StartBox;

// One scrolling column of group boxes that follows the model while it is open; every show asks
// the model to refresh the notification permission. The management dialogs open window-modal
// over the settings window, one at a time. Main thread.
class SettingsView final : public QScrollArea {
  Q_OBJECT

 public:
  enum class Management { canned, departments };
  // Makes the management dialog `which` over `parent` (the view opens it), or null. The one who
  // assembles the settings window gives it; without one the management buttons open nothing.
  using ManagementOpener = std::function<QDialog*(Management which, QWidget* parent)>;

  SettingsView(model::SessionModel& model, platform::LoginItem& loginItem,
               ManagementOpener openManagement = {}, QWidget* parent = nullptr);

  SegmentedControl* presence() const { return presence_; }
  QLabel* scopeCaption() const { return scopeCaption_; }
  StartBox* startBox() const { return startBox_; }
  AccountsBox* accountsBox() const { return accountsBox_; }
  QGroupBox* profileBox() const { return profileBox_; }
  QLabel* profileName() const { return profileName_; }
  QLabel* profileEmail() const { return profileEmail_; }
  // The permission rows' labels, in order (chat, assign, manageChat, kbView).
  const QList<QLabel*>& permissionIcons() const { return permissionIcons_; }
  QGroupBox* managementBox() const { return managementBox_; }
  QPushButton* cannedButton() const { return cannedButton_; }
  QPushButton* departmentsButton() const { return departmentsButton_; }
  // The open management dialog, or null.
  QDialog* openDialog() const { return dialog_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildStatusBox();
  QGroupBox* buildProfileBox();
  QGroupBox* buildManagementBox();
  void updateStatus();
  void updateProfile();
  void openManagement(Management which);

  model::SessionModel& model_;
  ManagementOpener openManagement_;
  SegmentedControl* presence_ = nullptr;
  QLabel* scopeCaption_ = nullptr;
  StartBox* startBox_ = nullptr;
  AccountsBox* accountsBox_ = nullptr;
  QGroupBox* profileBox_ = nullptr;
  QLabel* profileName_ = nullptr;
  QLabel* profileEmail_ = nullptr;
  QList<QLabel*> permissionIcons_;
  QGroupBox* managementBox_ = nullptr;
  QPushButton* cannedButton_ = nullptr;
  QPushButton* departmentsButton_ = nullptr;
  QPointer<QDialog> dialog_;
};

}  // namespace varnel::app::views
