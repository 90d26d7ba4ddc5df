// The settings window: one fixed-size top-level window around the settings view.
#pragma once

#include <QWidget>

namespace varnel::app::model {
class SessionModel;
}
namespace varnel::app::platform {
class LoginItem;
}

namespace varnel::app::views {

// Title "Einstellungen", fixed 560×620. Closing it only hides it and never ends the program;
// the next opening builds its content anew. Main thread.
class SettingsWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 620;

  SettingsWindow(model::SessionModel& model, platform::LoginItem& loginItem,
                 QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  void setVisible(bool visible) override;

 Q_SIGNALS:
  // The settings turned the main window to a sign-in form ("Konto hinzufügen", re-sign-in):
  // the main window should come to the front.
  void signInOpened();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A new settings view, wired to this window.
  QWidget* newContent();

  model::SessionModel& model_;
  platform::LoginItem& loginItem_;
  QWidget* content_;
  bool stale_ = false;
};

}  // namespace varnel::app::views
