// A list of painted rows that reports a chosen row and shows a text over itself when empty.
#pragma once

#include <QListView>
#include <QPointer>
#include <QString>

class QLabel;

namespace varnel::app::views {

class EmptyOverlay;

// A row is chosen by a click or by Return/Enter on the current row (never twice for one
// click, whatever the style's single-click activation); rows are never selected (setUpRowList).
// `setEmptyText` shows centred in the secondary colour (an EmptyOverlay) while the model has no
// rows and `setEmptyTextShown(true)`; the list needs a parent widget by then. Main thread.
class ArticleListView final : public QListView {
  Q_OBJECT

 public:
  explicit ArticleListView(QWidget* parent = nullptr);

  void setEmptyText(const QString& text);
  void setEmptyTextShown(bool shown);
  // Whether the empty text is shown now.
  bool showsEmptyText() const;
  // The empty text's label, or null before setEmptyText.
  QLabel* emptyLabel() const;
  void setModel(QAbstractItemModel* model) override;

 Q_SIGNALS:
  void chosen(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showEmpty();

  QPointer<EmptyOverlay> empty_;
  bool emptyShown_ = false;
};

}  // namespace varnel::app::views
