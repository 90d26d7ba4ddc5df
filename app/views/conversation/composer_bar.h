// The composer: note switch, canned responses, attachment, the text field and "Senden".
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "views/conversation/canned_picker.h"
#include "views/conversation/conversation_drafts.h"
class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ComposerEdit;

// Shows the open conversation's draft and note switch from `drafts` and writes every change
// back there, so each conversation keeps its own and a rebuilt composer finds them again; sends
// through the model. Its sheets and the file dialog are window-modal children of `sheetParent`.
// Main thread.
class ComposerBar final : public QWidget {
  Q_OBJECT

 public:
  ComposerBar(model::SessionModel& model, ConversationDrafts& drafts, QWidget* sheetParent,
              QWidget* parent = nullptr);

  ComposerEdit* edit() const { return edit_; }
  QToolButton* noteButton() const { return note_; }
  QToolButton* cannedButton() const { return canned_; }
  QToolButton* attachButton() const { return attach_; }
  QPushButton* sendButton() const { return send_; }
  CannedPicker* cannedPicker() const { return picker_; }
  QFileDialog* fileDialog() const { return fileDialog_; }

  bool noteMode() const;
  QString draft() const;
  // Sends the draft unless it is blank, then empties the field at once.
  void sendDraft();
  // Reloads the canned responses and opens their picker.
  void openCannedPicker();
  // Opens the file dialog (with open(), never a nested loop).
  void openFileDialog();
  // Puts a picked response into the draft and closes the picker.
  void insertCanned(const QString& body);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateMode();
  // Follows the open conversation: its draft and note switch replace the shown ones.
  void showConversation();
  // A failed send went back into a draft; shown at once when it is this conversation's.
  void restored(const ConversationDrafts::Key& key, const QString& prefix);
  void upload(const QString& path);

  model::SessionModel& model_;
  ConversationDrafts& drafts_;
  // The conversation whose draft is shown; none without one.
  std::optional<ConversationDrafts::Key> shown_;
  bool loading_ = false;
  QWidget* sheetParent_;
  QToolButton* note_;
  QToolButton* canned_;
  QToolButton* attach_;
  ComposerEdit* edit_;
  QPushButton* send_;
  QPointer<CannedPicker> picker_;
  QPointer<QFileDialog> fileDialog_;
};

}  // namespace varnel::app::views
