// The sheet that hands the open conversation over to another agent.
#pragma once

#include <QDialog>
#include <cstdint>

#include "bindings/records.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class BusyIndicator;

// Loads the agent list once when made; a chosen agent takes over the conversation the picker
// was opened for (account and id), and only while that conversation is still open; the sheet
// closes at once, without waiting for the server. Deletes itself when closed. Main thread.
class TransferPicker final : public QDialog {
  Q_OBJECT

 public:
  TransferPicker(model::SessionModel& model, QString accountKey, int64_t sessionId,
                 QWidget* parent);

  bool loading() const;
  QListView* agentList() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  BusyIndicator* spinner() const { return spinner_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The conversation it transfers.
  const QString& accountKey() const { return accountKey_; }
  int64_t sessionId() const { return sessionId_; }

 private:
  void showAgents(const QList<bindings::FfiAgentUser>& agents);
  void choose(const QModelIndex& index);
  bool stillOpen() const;

  model::SessionModel& model_;
  QString accountKey_;
  int64_t sessionId_;
  QStackedWidget* middle_;
  BusyIndicator* spinner_;
  QListView* list_;
  QLabel* empty_;
  QPushButton* cancel_;
  QStandardItemModel* agents_;
  bool chosen_ = false;
};

}  // namespace varnel::app::views
