// The strip between the message list and the composer that names a file the open conversation
// did not receive, says why, and offers to send it again or to discard it.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "model/session_model.h"

class QLabel;
class QPushButton;

namespace varnel::app::views {

// Shows the oldest of the open conversation's failed uploads (the model keeps them, per
// conversation, across sign-out and sign-in), and how many more wait; hidden while there is
// none. Its controls exist from the start, so they hold their place in the Tab order, and the
// focus stays on a button while a next file takes the place of the one just handled. Main thread.
class FailedUploadStrip final : public QWidget {
  Q_OBJECT

 public:
  explicit FailedUploadStrip(model::SessionModel& model, QWidget* parent = nullptr);

  QLabel* label() const { return label_; }
  QLabel* moreLabel() const { return more_; }
  QPushButton* retryButton() const { return retry_; }
  QPushButton* discardButton() const { return discard_; }
  // The file shown, if any.
  const std::optional<model::SessionModel::FailedUpload>& shown() const { return shown_; }

  // "„name“ wurde nicht gesendet: reason". Pure.
  static QString text(const model::SessionModel::FailedUpload& failed);
  // The line under it while `count` more files wait (none for 0). Pure.
  static QString moreText(qsizetype count);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  void retry();
  void discard();

  model::SessionModel& model_;
  std::optional<model::SessionModel::FailedUpload> shown_;
  QLabel* label_;
  QLabel* more_;
  QPushButton* retry_;
  QPushButton* discard_;
};

}  // namespace varnel::app::views
