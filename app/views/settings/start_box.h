// The settings view's "Start" box: start at login and start minimised.
#pragma once

#include <QGroupBox>

class QCheckBox;
class QLabel;

namespace varnel::app::platform {
class LoginItem;
}

namespace varnel::app::views {

// The checkboxes act on their state change, however it came (click, key, an assistive tool's
// toggle), and then show the state read back from the login item without signalling, so a
// failed switch falls back at once. A failed switch leaves its caption for the life of the box,
// unless the blocked caption takes its place. Main thread.
class StartBox final : public QGroupBox {
  Q_OBJECT

 public:
  StartBox(platform::LoginItem& loginItem, QWidget* parent = nullptr);

  QCheckBox* loginToggle() const { return login_; }
  QCheckBox* minimizedToggle() const { return minimized_; }
  QLabel* caption() const { return caption_; }
  // How often both toggles were read back after a change.
  int rebuilds() const { return rebuilds_; }
  // Reads both toggles and the caption from the login item again.
  void reread();

 private:
  void loginToggled(bool on);
  void minimizedToggled(bool on);

  platform::LoginItem& loginItem_;
  QCheckBox* login_;
  QCheckBox* minimized_;
  QLabel* caption_;
  int rebuilds_ = 0;
  bool failed_ = false;
};

}  // namespace varnel::app::views
