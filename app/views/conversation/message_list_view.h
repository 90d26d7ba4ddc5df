// The conversation's message list: one QListView row per message, painted bubbles, scrolling to
// the newest message, attachment opening, copying and the context menu.
#pragma once

#include <QListView>
#include <QTimer>

#include "bindings/records.h"

class QIdentityProxyModel;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class MessageBubbleDelegate;

// Observes the model's message list; never copies it. Main thread.
class MessageListView final : public QListView {
  Q_OBJECT

 public:
  explicit MessageListView(model::SessionModel& model, QWidget* parent = nullptr);

  MessageBubbleDelegate* bubbleDelegate() const { return delegate_; }
  // The message of a row of this view.
  bindings::FfiMessage messageAt(const QModelIndex& index) const;
  // Fetches the row's attachment and hands it to the desktop (opened, or shown in the file
  // manager); nothing while it loads or without an attachment. Outlives the view.
  void openAttachment(const QModelIndex& index, bool revealOnly);
  // The whole message's text to the clipboard.
  void copyMessage(const QModelIndex& index);

 protected:
  void doItemsLayout() override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void rowCountMaybeChanged();
  void loadingChanged();

  model::SessionModel& model_;
  QIdentityProxyModel* rows_;
  MessageBubbleDelegate* delegate_;
  QTimer spinner_;
  int spinnerStep_ = 0;
  int lastRowCount_ = 0;
  bool scrollPending_ = false;
};

}  // namespace varnel::app::views
