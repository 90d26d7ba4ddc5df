// Place of the session list.
#include "views/sessions/session_list_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeSessionList(model::SessionModel& model, QWidget* parent) {
  auto* view = new SessionListView(model, parent);
  // Refreshing works from anywhere in the tab the list sits in, not only from the list.
  if (parent) view->setRefreshScope(parent);
  return view;
}

}  // namespace varnel::app::views::places
