// Place of the presence menu (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makePresenceMenu(model::SessionModel& /*model*/, QWidget* parent) {
  return new PlaceholderView(QString(), parent);
}

}  // namespace varnel::app::views::places
