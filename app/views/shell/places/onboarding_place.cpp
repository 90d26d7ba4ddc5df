// Place of the sign-in screen (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeOnboarding(model::SessionModel& /*model*/, QWidget* parent) {
  return new PlaceholderView(QStringLiteral("Anmeldung"), parent);
}

}  // namespace varnel::app::views::places
