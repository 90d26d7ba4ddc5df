#include "views/shell/root_view.h"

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
  showPhase();
}

void RootView::showPhase() {
  using Phase = model::SessionModel::Phase;
  const Phase phase = model_.phase();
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
  delete page_.data();
  page_ = next;
  shown_ = int(phase);
}

}  // namespace varnel::app::views
