// Context menu and Delete key of a management list.
#include "views/manage/row_actions.h"

#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>

#include "views/common/mnemonic.h"
#include "views/common/symbols.h"

namespace varnel::app::views {

RowActions::RowActions(QListView* list, QList<Action> actions,
                       std::function<void(const QModelIndex&)> onDelete)
    : QObject(list), list_(list), actions_(std::move(actions)), onDelete_(std::move(onDelete)) {
  // With this policy Qt emits customContextMenuRequested instead of calling the list's own context
  // menu handler.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QModelIndex index = list_->indexAt(pos);
    QPoint at = list_->viewport()->mapToGlobal(pos);
    if (!index.isValid()) {
      // From the keyboard (menu key) the point is not on a row: the current row then.
      index = list_->currentIndex();
      if (!index.isValid()) return;
      at = list_->viewport()->mapToGlobal(list_->visualRect(index).center());
    }
    showMenu(index, at);
  });
  list_->installEventFilter(this);
}

// popup() returns at once, so the menu lives on the heap and deletes itself when it closes. The
// list is its parent and would delete it earlier if it went first.
void RowActions::showMenu(const QModelIndex& index, const QPoint& globalPos) {
  auto* menu = new QMenu(list_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The model may change while the menu is open. A persistent index follows its row and turns
  // invalid when the row is removed, in which case the chosen action does nothing.
  const QPersistentModelIndex row(index);
  for (const Action& action : actions_) {
    QAction* item = action.symbol.isEmpty()
                        ? menu->addAction(escapeMnemonic(action.text))
                        : menu->addAction(symbolIcon(action.symbol), escapeMnemonic(action.text));
    auto run = action.run;
    connect(item, &QAction::triggered, list_, [row, run] {
      if (row.isValid()) run(row);
    });
  }
  menu->popup(globalPos);
}

bool RowActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Delete with a modifier such as Shift passes through to the list. Plain Delete is consumed
    // even without a current row, so the list does not see it.
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      const QModelIndex current = list_->currentIndex();
      if (current.isValid()) onDelete_(current);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace varnel::app::views
