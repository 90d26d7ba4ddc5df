// The sheet that inserts a canned response into the composer.
#pragma once

#include <QDialog>

#include "views/common/empty_overlay.h"

class QListView;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Shows the model's canned responses as they load; a chosen row hands its whole body to
// `picked` (the caller inserts it and closes the sheet). Deletes itself when closed. Main thread.
class CannedPicker final : public QDialog {
  Q_OBJECT

 public:
  // Lists the canned responses of `accountKey`, the conversation's account.
  CannedPicker(model::SessionModel& model, const QString& accountKey, QWidget* parent);

  QListView* list() const { return list_; }
  EmptyOverlay* emptyText() const { return empty_; }
  QPushButton* cancelButton() const { return cancel_; }

 Q_SIGNALS:
  void picked(const QString& body);

 private:
  void choose(const QModelIndex& index);
  void updateEmpty();

  QListView* list_;
  EmptyOverlay* empty_;
  QPushButton* cancel_;
  bool chosen_ = false;
};

}  // namespace varnel::app::views
