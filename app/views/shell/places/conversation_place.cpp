// Place of the open conversation.
#include "views/conversation/conversation_view.h"
#include "views/shell/places.h"

namespace varnel::app::views::places {

QWidget* makeConversation(model::SessionModel& model, QWidget* parent) {
  return new ConversationView(model, parent);
}

}  // namespace varnel::app::views::places
