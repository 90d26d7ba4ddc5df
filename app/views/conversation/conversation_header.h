// The conversation's header: customer name and e-mail, status badge, and the session actions.
#pragma once

#include <QWidget>

class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ElidedLabel;
class StatusBadge;

// Follows the model's `selected` record and the resolved account's permissions. Main thread.
class ConversationHeader final : public QWidget {
  Q_OBJECT

 public:
  explicit ConversationHeader(model::SessionModel& model, QWidget* parent = nullptr);

  ElidedLabel* nameLabel() const { return name_; }
  ElidedLabel* emailLabel() const { return email_; }
  StatusBadge* statusBadge() const { return status_; }
  QPushButton* assignButton() const { return assign_; }
  QPushButton* transferButton() const { return transfer_; }
  QPushButton* closeButton() const { return close_; }
  QToolButton* contextButton() const { return context_; }

  // Refreshes every part from the model.
  void refresh();

 Q_SIGNALS:
  void transferRequested();
  void contextRequested();

 private:
  model::SessionModel& model_;
  ElidedLabel* name_;
  ElidedLabel* email_;
  StatusBadge* status_;
  QPushButton* assign_;
  QPushButton* transfer_;
  QPushButton* close_;
  QToolButton* context_;
};

// The resolved account's permission flags; false without that account or its profile.
bool canChat(const model::SessionModel& model);
bool canAssign(const model::SessionModel& model);

}  // namespace varnel::app::views
