// Canned-response management: the account's list, its edit form and deleting.
#include "views/manage/canned_management.h"

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/canned_rows.h"
#include "views/common/picker_row_delegate.h"

namespace varnel::app::views {

CannedManagementDialog::CannedManagementDialog(model::SessionModel& model, QWidget* parent)
    : ListDialog(model, QStringLiteral("Textbausteine"), parent) {
  setMinimumSize(460, 480);
  // The base class is fully built by now, so accountKey_ and list() can be used. The list serves
  // as the view for both the rows and their delegate.
  showRows(makeCannedRows(model_.cannedListModel(accountKey_), list()),
           makeCannedRowDelegate(list()), QStringLiteral("Keine Textbausteine"));
}

void CannedManagementDialog::load() {
  model_.loadCanned(accountKey_);
}

// An invalid index means a new response: `existing` stays empty and the form opens blank.
// Otherwise the form gets its own copy of the record, so a reload of the list does not change what
// is being edited.
QDialog* CannedManagementDialog::makeEditor(const QModelIndex& index) {
  std::optional<bindings::FfiCannedResponse> existing;
  if (index.isValid()) existing = cannedResponseAt(index);
  return new CannedEditDialog(model_, accountKey_, existing, this);
}

// Has no branch for an invalid index, unlike makeEditor(), so it expects a real row.
int64_t CannedManagementDialog::rowId(const QModelIndex& index) const {
  return cannedResponseAt(index).id;
}

void CannedManagementDialog::remove(int64_t id, Done done) {
  model_.deleteCanned(id, accountKey_, this, std::move(done));
}

}  // namespace varnel::app::views
