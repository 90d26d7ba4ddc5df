// Place of the settings view (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeSettings(model::SessionModel& /*model*/, platform::LoginItem& /*loginItem*/,
                      QWidget* parent) {
  return new PlaceholderView(QStringLiteral("Einstellungen"), parent);
}

}  // namespace varnel::app::views::places
