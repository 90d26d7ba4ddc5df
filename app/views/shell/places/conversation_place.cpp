// Place of the open conversation (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeConversation(model::SessionModel& /*model*/, QWidget* parent) {
  return new PlaceholderView(QStringLiteral("Konversation"), parent);
}

}  // namespace varnel::app::views::places
