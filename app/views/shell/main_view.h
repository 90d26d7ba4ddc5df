// The main screen: the chats tab and, while allowed, the knowledge tab, the offline banner above
// and the error toast below them.
#pragma once

#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ConversationDrafts;
class OfflineBanner;
class SessionsTab;
class Toast;

// The tab bar shows only with two tabs; the knowledge tab comes and goes with `kbAvailable`
// while the sessions page stays the same widget. Main thread.
class MainView final : public QWidget {
  Q_OBJECT

 public:
  MainView(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  SessionsTab* sessionsTab() const { return sessionsTab_; }
  // The knowledge tab's page while it is shown, else null.
  QWidget* knowledgeBase() const { return knowledgeBase_; }
  OfflineBanner* banner() const { return banner_; }
  Toast* toast() const { return toast_; }
  // The room the toast takes below the content while it shows.
  QWidget* toastBand() const { return toastBand_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showKnowledgeBase();
  void showOnline();
  void showError();
  void placeToast();

  model::SessionModel& model_;
  OfflineBanner* banner_;
  QTabWidget* tabs_;
  SessionsTab* sessionsTab_;
  QPointer<QWidget> knowledgeBase_;
  QWidget* toastBand_;
  Toast* toast_;
};

}  // namespace varnel::app::views
