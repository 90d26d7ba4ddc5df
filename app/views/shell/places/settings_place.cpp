// Place of the settings view, with the management dialogs it opens.
#include "views/manage/canned_management.h"
#include "views/manage/department_management.h"
#include "views/settings/settings_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeSettings(model::SessionModel& model, platform::LoginItem& loginItem, QWidget* parent) {
  // The view keeps this function for use after makeSettings has returned; model is captured by
  // reference and must therefore outlive the view. A value other than canned gives the department
  // dialog.
  const auto openManagement = [&model](SettingsView::Management which, QWidget* over) -> QDialog* {
    if (which == SettingsView::Management::canned) return new CannedManagementDialog(model, over);
    return new DepartmentManagementDialog(model, over);
  };
  return new SettingsView(model, loginItem, openManagement, parent);
}

}  // namespace varnel::app::views::places
