#include "views/shell/main_view.h"

#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/symbols.h"
#include "views/common/toast.h"
#include "views/shell/offline_banner.h"
#include "views/shell/places.h"
#include "views/shell/sessions_tab.h"

namespace varnel::app::views {

MainView::MainView(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      banner_(new OfflineBanner(this)),
      tabs_(new QTabWidget(this)),
      sessionsTab_(new SessionsTab(model, drafts, tabs_)),
      toast_(new Toast(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(banner_);
  layout->addWidget(tabs_, 1);

  tabs_->setDocumentMode(true);
  tabs_->setTabBarAutoHide(true);
  tabs_->addTab(sessionsTab_, symbolIcon(QStringLiteral("bubble.left.and.bubble.right")),
                QStringLiteral("Chats"));

  // Not in the layout: it floats over the bottom of the content.
  toast_->hide();
  connect(toast_, &Toast::clicked, &model_, &model::SessionModel::clearError);

  connect(&model_, &model::SessionModel::kbAvailableChanged, this, &MainView::showKnowledgeBase);
  connect(&model_, &model::SessionModel::isOnlineChanged, this, &MainView::showOnline);
  connect(&model_, &model::SessionModel::errorMessageChanged, this, &MainView::showError);
  showKnowledgeBase();
  showOnline();
  showError();
}

void MainView::showKnowledgeBase() {
  if (model_.kbAvailable() && !knowledgeBase_) {
    knowledgeBase_ = places::makeKnowledgeBase(model_, tabs_);
    tabs_->addTab(knowledgeBase_, symbolIcon(QStringLiteral("book")), QStringLiteral("Wissen"));
  } else if (!model_.kbAvailable() && knowledgeBase_) {
    tabs_->removeTab(tabs_->indexOf(knowledgeBase_));
    delete knowledgeBase_.data();
  }
}

void MainView::showOnline() {
  banner_->setVisible(!model_.isOnline());
}

void MainView::showError() {
  const auto& message = model_.errorMessage();
  if (!message) {
    toast_->hide();
    return;
  }
  toast_->setMessage(*message);
  placeToast();
  toast_->show();
  toast_->raise();
}

void MainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeToast();
}

// Centred over the bottom, as wide as its text needs but inside the window's margins.
void MainView::placeToast() {
  const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * 2;
  const int available = qMax(0, width() - 2 * margin);
  const int w = qMin(available, toast_->idealWidth());
  const int h = toast_->heightForWidth(w);
  toast_->setGeometry((width() - w) / 2, height() - margin - h, w, h);
}

}  // namespace varnel::app::views
