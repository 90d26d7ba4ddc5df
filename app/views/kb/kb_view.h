// KBView: the knowledge tab: search, a busy bar while loading, and the article list.
#pragma once

#include <QWidget>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ArticleListView;

// Keeps only the search text. Loads when it comes on screen (not spontaneously: tab switches
// count, un-minimising does not) while the list is empty. A chosen row opens the article on the
// row's own account; the main window's article presenter shows it. Main thread.
class KBView final : public QWidget {
  Q_OBJECT

 public:
  explicit KBView(model::SessionModel& model, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return query_; }
  QPushButton* searchButton() const { return search_; }
  QPushButton* resetButton() const { return reset_; }
  QProgressBar* busyBar() const { return busy_; }
  ArticleListView* list() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void search();
  void resetSearch();
  void showLoading();

  model::SessionModel& model_;
  QLineEdit* query_;
  QPushButton* search_;
  QPushButton* reset_;
  QWidget* busyRow_;
  QProgressBar* busy_;
  ArticleListView* list_;
};

}  // namespace varnel::app::views
