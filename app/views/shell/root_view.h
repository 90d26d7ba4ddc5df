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
// starts anew (no typed password outlives its page). Nothing is made before the view is first
// seen: pages start with `prepare` (the window is about to be shown) or the first showing of a
// window that is not minimised; until then phase changes build nothing. The loading page is
// empty: the splash covers that time. Minimum size 920×600. Main thread.
class RootView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 920;
  static constexpr int kMinimumHeight = 600;

  // `drafts` outlives the pages: the composer's drafts survive a page made anew.
  RootView(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent = nullptr);

  // Makes the current phase's page now, so that the window's first size and paint include it.
  void prepare();

  QStackedWidget* stack() const { return stack_; }
  // The page now shown; null before the view was first seen.
  QWidget* page() const { return page_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPhase();
  void watchWindow();

  model::SessionModel& model_;
  ConversationDrafts& drafts_;
  QStackedWidget* stack_;
  QPointer<QWidget> page_;
  QPointer<QWidget> watched_;  // the window whose un-minimising starts the pages
  int shown_ = -1;             // the phase of page_
  bool seen_ = false;
};

}  // namespace varnel::app::views
