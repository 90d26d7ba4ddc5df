// Place of the knowledge-base browser.
#include "views/kb/kb_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeKnowledgeBase(model::SessionModel& model, QWidget* parent) {
  return new KBView(model, parent);
}

}  // namespace varnel::app::views::places
