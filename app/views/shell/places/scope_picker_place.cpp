// Place of the display-scope picker (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeScopePicker(model::SessionModel& /*model*/, QWidget* parent) {
  return new PlaceholderView(QString(), parent);
}

}  // namespace varnel::app::views::places
