// The open conversation: header, message list, the files it did not receive, and the composer
// or the read-only notice.
#pragma once

#include <QPointer>
#include <QWidget>

#include "views/conversation/transfer_picker.h"

class QLabel;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ComposerBar;
class ConversationDrafts;
class ConversationHeader;
class FailedUploadStrip;
class MessageListView;

// Made when a conversation opens and deleted when the pane returns to its empty state; the
// drafts and note switches live on in `drafts`, one per conversation. Main thread.
class ConversationView final : public QWidget {
  Q_OBJECT

 public:
  ConversationView(model::SessionModel& model, ConversationDrafts& drafts,
                   QWidget* parent = nullptr);

  ConversationHeader* header() const { return header_; }
  MessageListView* messageList() const { return messages_; }
  FailedUploadStrip* failedUploads() const { return failedUploads_; }
  ComposerBar* composer() const { return composer_; }
  QLabel* readOnlyNotice() const { return readOnly_; }
  TransferPicker* transferPicker() const { return transfer_; }

  // Opens the transfer picker for the open conversation.
  void openTransferPicker();

 Q_SIGNALS:
  // The context button: the model's context load has started; the context panel may open.
  void contextRequested();

 private:
  void updateComposer();

  model::SessionModel& model_;
  ConversationHeader* header_;
  MessageListView* messages_;
  // Made before the composer: its buttons come before it in the Tab order.
  FailedUploadStrip* failedUploads_;
  ComposerBar* composer_;
  QLabel* readOnly_;
  QPointer<TransferPicker> transfer_;
};

}  // namespace varnel::app::views
