// Place of the session list (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeSessionList(model::SessionModel& /*model*/, QWidget* parent) {
  return new PlaceholderView(QStringLiteral("Sitzungsliste"), parent);
}

}  // namespace varnel::app::views::places
