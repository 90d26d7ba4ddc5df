// The places in the shell's windows that the other areas' views fill; each returns a new widget.
#pragma once

class QWidget;

namespace varnel::app::model {
class SessionModel;
}
namespace varnel::app::platform {
class LoginItem;
}
namespace varnel::app::views {
class ConversationDrafts;
}

namespace varnel::app::views::places {

// Each factory is defined in its own file under places/, so filling one is a change of that file
// alone. All run on the main thread; the widget is parented to `parent` and observes `model`.

// The sign-in screen (phase onboarding); made anew on every entry into the phase.
QWidget* makeOnboarding(model::SessionModel& model, QWidget* parent);
// The session list of the sessions tab's sidebar; its refresh keys work anywhere in `parent`.
QWidget* makeSessionList(model::SessionModel& model, QWidget* parent);
// The display-scope picker, top left in the sidebar's header row.
QWidget* makeScopePicker(model::SessionModel& model, QWidget* parent);
// The presence menu, on the right of the detail pane's header row.
QWidget* makePresenceMenu(model::SessionModel& model, QWidget* parent);
// The open conversation; made when a session gets selected, deleted when none is. Its composer
// keeps each conversation's draft in `drafts`.
QWidget* makeConversation(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent);
// The knowledge-base tab; made when it becomes available, deleted when it goes.
QWidget* makeKnowledgeBase(model::SessionModel& model, QWidget* parent);
// The settings window's content; `loginItem` is the start-at-login switch and option.
QWidget* makeSettings(model::SessionModel& model, platform::LoginItem& loginItem, QWidget* parent);

}  // namespace varnel::app::views::places
