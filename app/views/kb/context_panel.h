// The context sheet of the open conversation: customer, earlier requests, assistant, articles.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class ArticleListView;
class BusyIndicator;

// Shows what the model loaded for the conversation that was open when the panel opened and
// loads nothing itself (the conversation header calls loadContext first). Closes on "Fertig",
// a chosen earlier session, an accepted suggestion, or when the open conversation changes or
// closes. An accepted suggestion replaces the composer's text as one undoable step. A chosen
// article opens in the main window's article dialog above the panel. When it closes, the
// composer has the focus. Window-modal, at least 420 × 520, deleted when closed. Main thread.
class ContextPanel final : public QDialog {
  Q_OBJECT

 public:
  // `composer` receives the assistant's suggestion; `parent` is the window the panel covers.
  ContextPanel(model::SessionModel& model, QPlainTextEdit* composer, QWidget* parent);

  // Makes a panel for the open conversation over `window` and opens it. Null when no
  // conversation is open.
  static ContextPanel* present(model::SessionModel& model, QPlainTextEdit* composer,
                               QWidget* window);

  QPushButton* doneButton() const { return done_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* emailLabel() const { return email_; }
  QLabel* phoneLabel() const { return phone_; }
  QWidget* emailRow() const { return emailRow_; }
  QWidget* phoneRow() const { return phoneRow_; }
  QWidget* assistantSection() const { return assistant_; }
  QWidget* articlesSection() const { return articles_; }
  QLabel* noHistoryLabel() const { return noHistory_; }
  QLabel* noArticlesLabel() const { return noArticles_; }
  ArticleListView* historyList() const { return history_; }
  ArticleListView* articleList() const { return articleList_; }
  QPushButton* suggestButton() const { return suggest_; }
  QPushButton* summarizeButton() const { return summarize_; }
  BusyIndicator* busyIndicator() const { return busy_; }
  QWidget* summaryBox() const { return summaryBox_; }
  QLabel* summaryLabel() const { return summary_; }

 private:
  void refreshCustomer();
  void refreshSections();
  void refreshLists();
  void refreshAssistant();
  void followConversation();
  void suggest();

  model::SessionModel& model_;
  QPointer<QPlainTextEdit> composer_;
  QString accountKey_;
  int64_t sessionId_ = 0;
  QPushButton* done_;
  QLabel* name_;
  QWidget* emailRow_;
  QLabel* email_;
  QWidget* phoneRow_;
  QLabel* phone_;
  QLabel* noHistory_;
  ArticleListView* history_;
  QWidget* assistant_;
  QPushButton* suggest_;
  QPushButton* summarize_;
  BusyIndicator* busy_;
  QWidget* summaryBox_;
  QLabel* summary_;
  QWidget* articles_;
  QLabel* noArticles_;
  ArticleListView* articleList_;
};

}  // namespace varnel::app::views
