// The chats tab: session list in the sidebar, the open conversation (or an empty state) beside.
#pragma once

#include <QPointer>
#include <QWidget>

class QSplitter;
class QStackedWidget;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ConversationDrafts;
class EmptyStateView;

// A splitter of two panes, each with a header row: the sidebar (scope picker top left over the
// session list, never narrower than 280) and the detail pane (presence menu on the right over
// the conversation). Main thread.
class SessionsTab final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSidebarMinimumWidth = 280;

  SessionsTab(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent = nullptr);

  QSplitter* splitter() const { return splitter_; }
  // The conversation while a session is selected, else null.
  QWidget* conversation() const { return conversation_; }
  EmptyStateView* emptyState() const { return emptyState_; }

 private:
  void showSelection();

  model::SessionModel& model_;
  ConversationDrafts& drafts_;
  QSplitter* splitter_;
  QStackedWidget* detail_;
  EmptyStateView* emptyState_;
  QPointer<QWidget> conversation_;
};

}  // namespace varnel::app::views
