// Row actions of the management lists: the context menu and the Delete key.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QListView;
class QModelIndex;

namespace varnel::app::views {

// On `list`: a context menu with `actions` for the row under the pointer (the current row when
// opened from the keyboard), and the Delete key running `onDelete` for the current row, at once
// and without confirmation. Owned by the list. Main thread.
class RowActions final : public QObject {
  Q_OBJECT

 public:
  struct Action {
    QString text;
    QString symbol;  // may be empty
    std::function<void(const QModelIndex&)> run;
  };

  RowActions(QListView* list, QList<Action> actions,
             std::function<void(const QModelIndex&)> onDelete);

  // Builds the menu for `index` (tests).
  void showMenu(const QModelIndex& index, const QPoint& globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListView* list_;
  QList<Action> actions_;
  std::function<void(const QModelIndex&)> onDelete_;
};

}  // namespace varnel::app::views
