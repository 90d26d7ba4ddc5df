// FreigabeAnsicht: the phone-approval view (number, state, other ways, renew, code, cancel).
#pragma once

#include <QWidget>

#include "bindings/records.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class BusyIndicator;
class QrBild;

// Shown while the model's freigabe is set; a renewed approval replaces the shown one through
// setApproval and keeps the state of the other-ways section. Main thread.
class FreigabeAnsicht final : public QWidget {
  Q_OBJECT

 public:
  FreigabeAnsicht(model::SessionModel& model, const bindings::FfiApproval& approval,
                  QWidget* parent = nullptr);

  void setApproval(const bindings::FfiApproval& approval);
  const bindings::FfiApproval& approval() const { return approval_; }

  // For the form's Escape key and tests.
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* renewButton() const { return renew_; }
  QPushButton* renewProminentButton() const { return renewProminent_; }
  QPushButton* useCodeButton() const { return useCode_; }
  QToolButton* otherWaysButton() const { return otherWays_; }
  QWidget* otherWaysSection() const { return section_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* numberLabel() const { return number_; }
  QLabel* codeLabel() const { return code_; }
  QrBild* qrBild() const { return qr_; }
  QWidget* expiredBlock() const { return expiredBlock_; }
  QWidget* waitingBlock() const { return waitingBlock_; }

 private:
  void refresh();

  model::SessionModel& model_;
  bindings::FfiApproval approval_;
  QWidget* expiredBlock_;
  QWidget* waitingBlock_;
  QPushButton* renewProminent_;
  QLabel* number_;
  BusyIndicator* spinner_;
  QLabel* status_;
  QToolButton* otherWays_;
  QWidget* section_;
  QrBild* qr_;
  QLabel* code_;
  QPushButton* renew_;
  QPushButton* useCode_;
  QPushButton* cancel_;
};

}  // namespace varnel::app::views
