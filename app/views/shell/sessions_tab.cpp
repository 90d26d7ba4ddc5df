/*
 * Splits the tab into a sidebar, with the scope picker above the session list, and a detail side,
 * with the account picker above a stack. No signal is wired between the two sides here: the stack
 * follows the model's selectedChanged through showSelection. That shows either the empty state or
 * a conversation view, which is built when a selection appears and deleted when there is none.
 */
#include "views/shell/sessions_tab.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/empty_state_view.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_view.h"
#include "views/kb/context_panel.h"
#include "views/sessions/scope_picker.h"
#include "views/sessions/session_list_view.h"

namespace varnel::app::views {

namespace {

// Either side may be null; the stretch pushes the one given to its edge. addWidget reparents it to
// the row, whatever parent it was made with.
QWidget* headerRow(QWidget* parent, QWidget* left, QWidget* right) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 4, 8, 4);
  if (left) layout->addWidget(left);
  layout->addStretch(1);
  if (right) layout->addWidget(right);
  row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return row;
}

QWidget* pane(QWidget* parent, QWidget* header, QWidget* content) {
  auto* widget = new QWidget(parent);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header->setParent(widget);
  content->setParent(widget);
  layout->addWidget(header);
  layout->addWidget(content, 1);
  return widget;
}

}  // namespace

SessionsTab::SessionsTab(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      drafts_(drafts),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      detail_(new QStackedWidget(this)),
      emptyState_(new EmptyStateView(QStringLiteral("bubble.left.and.bubble.right"),
                                     QStringLiteral("Keine Konversation gewählt"),
                                     QStringLiteral("Wähle links eine Session."), detail_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  auto* sessionList = new SessionListView(model_, this);
  // Refreshing works from anywhere in the tab, not only from the list.
  sessionList->setRefreshScope(this);
  QWidget* sidebar =
      pane(splitter_, headerRow(this, new ScopePicker(model_, this), nullptr), sessionList);
  sidebar->setMinimumWidth(kSidebarMinimumWidth);
  sidebar->setAccessibleName(QStringLiteral("Sitzungen"));
  detail_->addWidget(emptyState_);
  QWidget* detailPane =
      pane(splitter_, headerRow(this, nullptr, new AccountPicker(model_, this)), detail_);
  splitter_->addWidget(sidebar);
  splitter_->addWidget(detailPane);
  // A pane dragged past its minimum would collapse to nothing; keep both.
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // With stretch factors 0 and 1, extra width goes to the detail pane. 320 + 600 is 920,
  // RootView's minimum width; QSplitter scales the two to the width it really has.
  splitter_->setSizes({320, 600});

  connect(&model_, &model::SessionModel::selectedChanged, this, &SessionsTab::showSelection);
  showSelection();
}

void SessionsTab::showSelection() {
  if (model_.selected()) {
    // A change from one selected session to another keeps the view, which was given the model and
    // not a session.
    if (!conversation_) {
      auto* view = new ConversationView(model_, drafts_, detail_);
      // The context panel opens over the window and writes into this conversation's composer.
      connect(view, &ConversationView::contextRequested, view, [this, view] {
        // The connection's context is view itself, so this does not run once view is deleted.
        ContextPanel::present(model_, view->composer()->edit(), view->window());
      });
      conversation_ = view;
      detail_->addWidget(conversation_);
    }
    detail_->setCurrentWidget(conversation_);
  } else {
    detail_->setCurrentWidget(emptyState_);
    // The QPointer turns null with the deletion, so the next selection builds a new view. If none
    // was built yet, as on the constructor's call without a selection, this deletes null, which
    // does nothing.
    delete conversation_.data();
  }
}

}  // namespace varnel::app::views
