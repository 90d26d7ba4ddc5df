#include "views/shell/main_view.h"

#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/symbols.h"
#include "views/common/tab_chain.h"
#include "views/common/toast.h"
#include "views/kb/kb_view.h"
#include "views/shell/offline_banner.h"
#include "views/shell/sessions_tab.h"

namespace varnel::app::views {

MainView::MainView(model::SessionModel& model, ConversationDrafts& drafts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      banner_(new OfflineBanner(this)),
      tabs_(new QTabWidget(this)),
      sessionsTab_(new SessionsTab(model, drafts, tabs_)),
      toastBand_(new QWidget(this)),
      toast_(new Toast(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(banner_);
  layout->addWidget(tabs_, 1);
  // The toast's place below the content: while it shows, the content ends above it, so it
  // never hides the composer or the end of a list.
  toastBand_->setFixedHeight(0);
  toastBand_->hide();
  layout->addWidget(toastBand_);

  tabs_->setDocumentMode(true);
  tabs_->setTabBarAutoHide(true);
  tabs_->addTab(sessionsTab_, symbolIcon(QStringLiteral("bubble.left.and.bubble.right")),
                QStringLiteral("Chats"));

  // Placed over its band by hand: its height follows the width it gets.
  toast_->hide();
  connect(toast_, &Toast::clicked, &model_, &model::SessionModel::clearError);
  connect(toast_, &Toast::offerChosen, this, [this] {
    const model::SessionModel::ErrorOffer* offer = model_.errorOffer();
    if (offer == nullptr) return;
    // Dismissed first: what the offer does may show an error of its own.
    const std::function<void()> run = offer->run;
    model_.clearError();
    if (run) run();
  });

  connect(&model_, &model::SessionModel::kbAvailableChanged, this, &MainView::showKnowledgeBase);
  connect(&model_, &model::SessionModel::isOnlineChanged, this, &MainView::showOnline);
  connect(&model_, &model::SessionModel::errorMessageChanged, this, &MainView::showError);
  showKnowledgeBase();
  showOnline();
  showError();
  // Tab goes through the window as it is laid out: the tabs, the sidebar, the open
  // conversation (made later than the rest), the knowledge tab and the toast.
  keepTabChainInScreenOrder(this);
}

void MainView::showKnowledgeBase() {
  if (model_.kbAvailable() && !knowledgeBase_) {
    knowledgeBase_ = new KBView(model_, tabs_);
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
    toastBand_->hide();
    return;
  }
  toast_->setMessage(*message);
  const model::SessionModel::ErrorOffer* offer = model_.errorOffer();
  toast_->setOffer(offer != nullptr ? offer->label : QString());
  toastBand_->show();
  placeToast();
  toast_->show();
  toast_->raise();
}

void MainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeToast();
}

// Centred at the bottom, as wide as its text needs but inside the window's margins; the band
// below the content is as high as the toast and its margins.
void MainView::placeToast() {
  const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * 2;
  const int available = qMax(0, width() - 2 * margin);
  const int w = qMin(available, toast_->idealWidth());
  const int h = toast_->heightForWidth(w);
  toastBand_->setFixedHeight(h + 2 * margin);
  toast_->setGeometry((width() - w) / 2, height() - margin - h, w, h);
}

}  // namespace varnel::app::views
