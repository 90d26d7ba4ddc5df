// Place of the display-scope picker.
#include "views/sessions/scope_picker.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeScopePicker(model::SessionModel& model, QWidget* parent) {
  return new ScopePicker(model, parent);
}

}  // namespace varnel::app::views::places
