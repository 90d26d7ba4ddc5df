// The management dialog of the canned responses of one account.
#pragma once

#include "views/manage/canned_edit.h"
#include "views/manage/list_dialog.h"

namespace varnel::app::views {

// The account's canned responses, as the composer's picker shows them; a row opens its edit
// form. Manages, loads and deletes as every management list. Main thread.
class CannedManagementDialog final : public ListDialog {
  Q_OBJECT

 public:
  CannedManagementDialog(model::SessionModel& model, QWidget* parent);

  // The open edit form, or null.
  CannedEditDialog* editor() const { return qobject_cast<CannedEditDialog*>(child()); }

 private:
  void load() override;
  QDialog* makeEditor(const QModelIndex& index) override;
  int64_t rowId(const QModelIndex& index) const override;
  void remove(int64_t id, Done done) override;
};

}  // namespace varnel::app::views
