// The composer: note switch, canned responses, attachment, the text field and "Senden".
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "views/conversation/canned_picker.h"
class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ComposerEdit;

// Keeps only the draft and the note switch; sends through the model. Its sheets and the file
// dialog are window-modal children of `sheetParent`. Main thread.
class ComposerBar final : public QWidget {
  Q_OBJECT

 public:
  ComposerBar(model::SessionModel& model, QWidget* sheetParent, QWidget* parent = nullptr);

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
  // A failed send of the open conversation comes back into an empty composer.
  void restoreFailedSend(const QString& accountKey, int64_t sessionId, const QString& text,
                         bool asNote);
  void upload(const QString& path);

  model::SessionModel& model_;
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
