// Shows the article dialog of a main window while the model's `kbSelected` holds an article.
#pragma once

#include <QObject>
#include <QPointer>

#include "views/kb/article_dialog.h"

class QWidget;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// One per main window: whether the browser or the context panel set `kbSelected`, one
// window-modal dialog over `window` shows it, and it closes when `kbSelected` goes. Main thread.
class ArticlePresenter final : public QObject {
  Q_OBJECT

 public:
  ArticlePresenter(model::SessionModel& model, QWidget* window);

  // The dialog while it is shown, else null.
  ArticleDialog* dialog() const { return dialog_; }

 private:
  void follow();

  model::SessionModel& model_;
  QWidget* window_;
  QPointer<ArticleDialog> dialog_;
};

}  // namespace varnel::app::views
