// Place of the knowledge-base browser (filled by its area's view).
#include "views/shell/placeholder_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeKnowledgeBase(model::SessionModel& /*model*/, QWidget* parent) {
  return new PlaceholderView(QStringLiteral("Wissensdatenbank"), parent);
}

}  // namespace varnel::app::views::places
