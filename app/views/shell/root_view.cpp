/*
 * Shows one page at a time in a stack and swaps it when the model's phase changes. Everything
 * waits on seen_, which prepare() sets, whether called from outside, from the first showEvent, or
 * from the event filter once a minimised window is restored. From then on phaseChanged leads
 * straight to showPhase, which builds the new page and deletes the old one.
 */
#include "views/shell/root_view.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/shell/main_view.h"
#include "views/shell/places.h"

namespace varnel::app::views {

RootView::RootView(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent)
    : QWidget(parent), model_(model), drafts_(drafts), stack_(new QStackedWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  connect(&model_, &model::SessionModel::phaseChanged, this, &RootView::showPhase);
}

void RootView::prepare() {
  seen_ = true;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = nullptr;
  showPhase();
}

void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (seen_) return;
  // A minimised window keeps its size until it is brought up: a page made now could grow it,
  // and a window manager takes a geometry change of an iconic window as a request to map it.
  if (window()->isMinimized()) return watchWindow();
  prepare();
}

void RootView::watchWindow() {
  // A repeated showing in the same window adds nothing; if the view has moved to another window,
  // the filter moves along.
  if (watched_ == window()) return;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = window();
  watched_->installEventFilter(this);
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_ && event->type() == QEvent::WindowStateChange && !seen_ &&
      !watched_->isMinimized() && isVisible()) {
    prepare();
  }
  return QWidget::eventFilter(watched, event);
}

void RootView::showPhase() {
  if (!seen_) return;
  using Phase = model::SessionModel::Phase;
  const Phase phase = model_.phase();
  // A phase reported again keeps its page and the state in it.
  if (page_ && shown_ == int(phase)) return;

  QWidget* next = nullptr;
  switch (phase) {
    case Phase::onboarding:
      next = places::makeOnboarding(model_, stack_);
      break;
    case Phase::loading:
      next = new QWidget(stack_);
      break;
    case Phase::main:
      next = new MainView(model_, drafts_, stack_);
      break;
  }
  stack_->addWidget(next);
  stack_->setCurrentWidget(next);
  // Deleted after the new page is current, so the stack is not without a page in between. On the
  // first call page_ is null and this does nothing.
  delete page_.data();
  page_ = next;
  shown_ = int(phase);
}

}  // namespace varnel::app::views
