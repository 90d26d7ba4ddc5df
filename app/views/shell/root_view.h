// The main window's content: the screen of the model's phase (sign-in, loading, main).
#pragma once

#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ConversationDrafts;

// Each phase's page is made when the phase is entered and deleted when it is left, so its state
// starts anew (no typed password outlives its page). The loading page is empty: the splash covers
// that time. Minimum size 920×600. Main thread.
class RootView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 920;
  static constexpr int kMinimumHeight = 600;

  // `drafts` outlives the pages: the composer's drafts survive a page made anew.
  RootView(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent = nullptr);

  QStackedWidget* stack() const { return stack_; }
  // The page now shown.
  QWidget* page() const { return page_; }

 private:
  void showPhase();

  model::SessionModel& model_;
  ConversationDrafts& drafts_;
  QStackedWidget* stack_;
  QPointer<QWidget> page_;
  int shown_ = -1;  // the phase of page_
};

}  // namespace varnel::app::views
