// Place of the presence menu.
#include "views/sessions/scope_picker.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makePresenceMenu(model::SessionModel& model, QWidget* parent) {
  return new AccountPicker(model, parent);
}

}  // namespace varnel::app::views::places
