// The message list as the view shows it: the model's rows plus their accessible text.
#pragma once

#include <QIdentityProxyModel>

namespace varnel::app::views {

// Adds Qt::AccessibleTextRole (the attachment's label, or sender, text and time) and
// Qt::DisplayRole (what "Kopieren" copies) to the model's message rows. Main thread.
class MessageRows final : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace varnel::app::views
