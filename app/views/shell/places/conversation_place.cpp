// Place of the open conversation, with its context panel over the window.
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_view.h"
#include "views/kb/context_panel.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeConversation(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent) {
  auto* view = new ConversationView(model, drafts, parent);
  QObject::connect(view, &ConversationView::contextRequested, view, [&model, view] {
    ContextPanel::present(model, view->composer()->edit(), view->window());
  });
  return view;
}

}  // namespace varnel::app::views::places
