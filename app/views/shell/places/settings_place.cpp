// Place of the settings view.
#include "views/settings/settings_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeSettings(model::SessionModel& model, platform::LoginItem& loginItem, QWidget* parent) {
  return new SettingsView(model, loginItem, parent);
}

}  // namespace varnel::app::views::places
