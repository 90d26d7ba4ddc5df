// Canned-response rows.
#include "views/common/canned_rows.h"

#include "model/list_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/picker_row_delegate.h"

namespace varnel::app::views {
namespace {

using Response = bindings::FfiCannedResponse;

}  // namespace

// Reads through the index's own model, so a proxy index works as long as the proxy forwards
// RecordRole. An invalid index gives a default-constructed response.
Response cannedResponseAt(const QModelIndex& index) {
  return index.data(model::RecordListModel<Response>::RecordRole).value<Response>();
}

PickerRowDelegate* makeCannedRowDelegate(QObject* parent) {
  return new PickerRowDelegate(
      {RowLine{TextStyle::caption, QFont::Normal, true, 1},
       RowLine{TextStyle::body, QFont::Medium, false, 1},
       RowLine{TextStyle::callout, QFont::Normal, true, 2}},
      [](const QModelIndex& index) -> std::vector<std::optional<QString>> {
        const Response response = cannedResponseAt(index);
        // Matched by position with the three line styles above, so both must keep the same order.
        // An empty string still counts as present and keeps its line's height.
        return {response.shortcut, response.title, response.body};
      },
      parent);
}

// The title comes first here, although the shortcut is painted above it; spokenRow() drops
// whichever parts are empty.
QString cannedRowText(const Response& response) {
  return spokenRow({response.title, response.shortcut, response.body});
}

AccessibleRows* makeCannedRows(QAbstractItemModel* source, QObject* parent) {
  return new AccessibleRows(
      source, [](const QModelIndex& index) { return cannedRowText(cannedResponseAt(index)); },
      parent);
}

}  // namespace varnel::app::views
