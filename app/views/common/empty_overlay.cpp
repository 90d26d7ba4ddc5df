/*
 * Keeps a text label centred over a list's viewport and decides when it shows. The wish to show it
 * comes from the owner or from the model's row count, and place() combines it with the list's own
 * state. An event filter on the list and its viewport runs place() again when either moves,
 * resizes, changes parent, or is shown or hidden.
 */
#include "views/common/empty_overlay.h"

#include <QAbstractItemView>
#include <QEvent>

#include "views/common/colors.h"

namespace varnel::app::views {

EmptyOverlay::EmptyOverlay(QAbstractItemView* list, const QString& text)
    : QLabel(text, list->parentWidget()), list_(list) {
  Q_ASSERT(list->parentWidget() != nullptr);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSecondaryText(this);
  list->installEventFilter(this);
  // The viewport is watched too, because it can change size while the list does not, as when a
  // scroll bar appears.
  list->viewport()->installEventFilter(this);
  setVisible(false);
}

void EmptyOverlay::setWanted(bool wanted) {
  wanted_ = wanted;
  place();
}

void EmptyOverlay::followRowCount() {
  // Connects to the model the list has at this moment, so the model must be set before this call.
  QAbstractItemModel* rows = list_->model();
  Q_ASSERT(rows != nullptr);
  const auto update = [this] {
    if (list_ && list_->model()) setWanted(list_->model()->rowCount() == 0);
  };
  connect(rows, &QAbstractItemModel::rowsInserted, this, update);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, update);
  connect(rows, &QAbstractItemModel::modelReset, this, update);
  connect(rows, &QAbstractItemModel::layoutChanged, this, update);
  update();
}

bool EmptyOverlay::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      if (list_ && watched == list_ && list_->parentWidget() != parentWidget()) {
        // place() works in the shared parent's coordinates, so the label follows the list to its
        // new parent. setParent() hides a widget; the place() call below shows it again if wanted.
        setParent(list_->parentWidget());
      }
      place();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      place();
      break;
    default:
      break;
  }
  return QLabel::eventFilter(watched, event);
}

void EmptyOverlay::place() {
  QWidget* parent = parentWidget();
  // Also null while the list is being destroyed (its item-view part already gone).
  auto* list = qobject_cast<QAbstractItemView*>(list_.data());
  // isHidden() is true only for a list hidden itself, so the label is already set up while the
  // parent is not yet on screen.
  const bool shown = wanted_ && list != nullptr && parent != nullptr &&
                     list->parentWidget() == parent && !list->isHidden();
  if (!shown) {
    hide();
    return;
  }
  // The viewport's geometry is relative to the list, the label's to the parent: a list at (10, 20)
  // with its viewport at (1, 1) gives (11, 21).
  const QRect viewport = list->viewport()->geometry().translated(list->geometry().topLeft());
  // One line when it fits (a word-wrapping label's own size hint would wrap a short text too).
  const QMargins margins = contentsMargins();
  const int natural =
      fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 2;
  // Leaves 8 pixels free on each side: a text 300 wide over a viewport of 200 gets 184 and wraps.
  const int width = qMax(0, qMin(natural, viewport.width() - 16));
  const int height = qMax(heightForWidth(width), fontMetrics().height());
  setGeometry(viewport.center().x() - width / 2, viewport.center().y() - height / 2, width, height);
  show();
  raise();
}

}  // namespace varnel::app::views
