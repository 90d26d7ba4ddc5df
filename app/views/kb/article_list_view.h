// A list of painted rows that reports a chosen row and paints a text over itself when empty.
#pragma once

#include <QListView>
#include <QString>

namespace varnel::app::views {

// A row is chosen by a click or by Return/Enter on the current row (never twice for one
// click, whatever the style's single-click activation). `setEmptyText` paints centred in the
// secondary colour while the model has no rows and `setEmptyTextShown(true)`. Main thread.
class ArticleListView final : public QListView {
  Q_OBJECT

 public:
  explicit ArticleListView(QWidget* parent = nullptr);

  void setEmptyText(const QString& text);
  void setEmptyTextShown(bool shown);
  // Whether the empty text is painted now.
  bool showsEmptyText() const;

 Q_SIGNALS:
  void chosen(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString emptyText_;
  bool emptyShown_ = false;
};

}  // namespace varnel::app::views
