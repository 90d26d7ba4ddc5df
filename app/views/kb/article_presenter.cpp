#include "views/kb/article_presenter.h"

#include <QWidget>

#include "model/session_model.h"
#include "views/kb/article_dialog.h"

namespace varnel::app::views {

ArticlePresenter::ArticlePresenter(model::SessionModel& model, QWidget* window)
    : QObject(window), model_(model), window_(window) {
  connect(&model_, &model::SessionModel::kbSelectedChanged, this, &ArticlePresenter::follow);
  follow();
}

void ArticlePresenter::follow() {
  if (model_.kbSelected()) {
    if (dialog_) return;  // the open dialog follows the article in place
    dialog_ = new ArticleDialog(model_, window_);
    dialog_->open();
    return;
  }
  if (!dialog_) return;
  ArticleDialog* closing = dialog_;
  dialog_ = nullptr;
  // done() hides without asking the model again.
  closing->done(QDialog::Rejected);
  closing->deleteLater();
}

}  // namespace varnel::app::views
