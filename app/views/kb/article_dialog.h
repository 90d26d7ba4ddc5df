// The article sheet: title, visibility and views, the body as HTML, and the helpful vote.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class HTMLView;
class VisibilityBadge;

// Shows the model's `kbSelected` and follows it in place (the list's copy, then the fetched
// article). "Fertig", Escape and the window's close button clear `kbSelected`; the presenter
// closes the dialog when it goes. Window-modal, at least 520 × 520. Main thread.
class ArticleDialog final : public QDialog {
  Q_OBJECT

 public:
  ArticleDialog(model::SessionModel& model, QWidget* parent);

  QLabel* titleLabel() const { return title_; }
  QPushButton* doneButton() const { return done_; }
  VisibilityBadge* badge() const { return badge_; }
  QLabel* viewsLabel() const { return views_; }
  HTMLView* body() const { return body_; }
  QPushButton* helpfulButton() const { return yes_; }
  QPushButton* unhelpfulButton() const { return no_; }
  QLabel* thanksLabel() const { return thanks_; }

  // Asks the model to close the sheet.
  void reject() override;

 private:
  void refresh();

  model::SessionModel& model_;
  QLabel* title_;
  QPushButton* done_;
  QWidget* details_;
  VisibilityBadge* badge_;
  QLabel* views_;
  HTMLView* body_;
  QPushButton* yes_;
  QPushButton* no_;
  QLabel* thanks_;
};

}  // namespace varnel::app::views
