// Place of the session list.
#include "views/sessions/session_list_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeSessionList(model::SessionModel& model, QWidget* parent) {
  return new SessionListView(model, parent);
}

}  // namespace varnel::app::views::places
