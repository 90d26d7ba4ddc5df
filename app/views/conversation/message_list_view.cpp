// The message list: layout-driven scrolling, keyboard, context menu and attachment hand-over.
#include "views/conversation/message_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "model/session_model.h"
#include "views/conversation/bubble_rules.h"
#include "views/conversation/desktop_seam.h"
#include "views/conversation/message_bubble_delegate.h"
#include "views/conversation/message_rows.h"

namespace varnel::app::views {
namespace {

// Shows the session's messages through a proxy that adds display and accessible texts, and lets
// the delegate paint them. Model changes drop the delegate's cached rows, and a changed row count
// requests a scroll to the bottom that waits for the next layout. Clicks, keys and menu entries
// all end in openAttachment(), which ignores a message that is already loading. While anything
// loads, a timer advances the spinner and repaints.
constexpr int kRecordRole = model::RecordListModel<bindings::FfiMessage>::RecordRole;

}  // namespace

MessageListView::MessageListView(model::SessionModel& model, QWidget* parent)
    : QListView(parent),
      model_(model),
      rows_(new MessageRows(this)),
      delegate_(new MessageBubbleDelegate(this)) {
  setAccessibleName(QStringLiteral("Nachrichten"));
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A row can be taller than the viewport; scrolling by whole items would make parts of it hard to
  // reach.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that came and went would change the viewport's width, and with it every wrapped height
  // and both delegate caches.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Row heights depend on the width, so a resize has to lay the items out again.
  setResizeMode(QListView::Adjust);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events arrive only while a button is held, and the hand cursor would
  // not follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);

  // The model is captured by reference and asked during painting, so it must outlive this view.
  delegate_->setLoadingTest(
      [&model](int64_t id) { return model.loadingAttachments().contains(id); });
  setItemDelegate(delegate_);
  rows_->setSourceModel(model.messagesModel());
  setModel(rows_);

  connect(delegate_, &MessageBubbleDelegate::attachmentClicked, this,
          [this](const QModelIndex& index) { openAttachment(index, false); });
  connect(rows_, &QAbstractItemModel::rowsInserted, this, &MessageListView::rowCountMaybeChanged);
  connect(rows_, &QAbstractItemModel::rowsRemoved, this, [this] {
    // The removed rows can no longer be read for their ids at this point, so everything is
    // dropped.
    delegate_->forgetAll();
    rowCountMaybeChanged();
  });
  connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
    delegate_->forgetAll();
    rowCountMaybeChanged();
  });
  connect(rows_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last) {
            for (int row = first.row(); row <= last.row(); ++row)
              delegate_->forget(messageAt(rows_->index(row, 0)).id);
          });
  // Rows already present are the baseline; only a later change of the count requests a scroll.
  lastRowCount_ = rows_->rowCount();

  spinner_.setInterval(80);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    delegate_->setSpinnerStep(++spinnerStep_);
    viewport()->update();
  });
  connect(&model, &model::SessionModel::loadingAttachmentsChanged, this,
          &MessageListView::loadingChanged);
  // Loads may already be running when the view is created, and no signal would announce them.
  loadingChanged();
}

bindings::FfiMessage MessageListView::messageAt(const QModelIndex& index) const {
  return index.data(kRecordRole).value<bindings::FfiMessage>();
}

void MessageListView::rowCountMaybeChanged() {
  const int count = rows_->rowCount();
  // A reset from 20 rows to 20 keeps the position, while a removal counts as a change just as an
  // insertion does.
  if (count == lastRowCount_) return;
  lastRowCount_ = count;
  // Scrolled once the delayed layout has measured the rows.
  if (count > 0) scrollPending_ = true;
}

void MessageListView::doItemsLayout() {
  QListView::doItemsLayout();
  if (scrollPending_ && rows_->rowCount() > 0) {
    // Cleared first, because scrollToBottom() can run a pending layout and so enter this function
    // again.
    scrollPending_ = false;
    scrollToBottom();
  }
}

void MessageListView::loadingChanged() {
  if (model_.loadingAttachments().isEmpty())
    spinner_.stop();
  else if (!spinner_.isActive())
    spinner_.start();
  // Also needed after the last load ends, when no further tick would repaint the finished entry.
  viewport()->update();
}

void MessageListView::openAttachment(const QModelIndex& index, bool revealOnly) {
  if (!index.isValid()) return;
  const bindings::FfiMessage message = messageAt(index);
  // Checked here as well as in the menu, since a load can start while the menu is open.
  if (!hasAttachment(message) || model_.loadingAttachments().contains(message.id)) return;
  // The hand-over captures no view: it runs even when the conversation has closed meanwhile.
  // A file nothing could open or show is reported like any failed action, with the offer to
  // show it in the file manager when no application opened it.
  QPointer<model::SessionModel> model(&model_);
  model_.fetchAttachment(message, nullptr, [revealOnly, model](std::optional<QUrl> file) {
    // No file means there is nothing to hand over, and no error is raised from here.
    if (!file) return;
    handOver(*file, revealOnly, [model](const QString& text, std::function<void()> reveal) {
      if (!model) return;
      if (reveal)
        model->showError(text, {revealText(), std::move(reveal)});
      else
        model->showError(text);
    });
  });
}

void MessageListView::copyMessage(const QModelIndex& index) {
  if (!index.isValid()) return;
  // For an attachment the display role gives its name, for a text message the bubble's text.
  QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copyMessage(currentIndex());
    event->accept();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Kept here: a window-wide Return (the composer's send) must not fire from the list.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
        openAttachment(currentIndex(), false);
      event->accept();
      return;
    default:
      QListView::keyPressEvent(event);
  }
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
  // A menu opened by keyboard belongs to the current row, wherever the pointer happens to be.
  const QModelIndex index =
      event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
  if (!index.isValid()) return;
  const bindings::FfiMessage message = messageAt(index);
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // popup() returns at once, so rows can move or vanish while the menu is open. The persistent
  // index follows its row and turns invalid on removal, which both actions check.
  const QPersistentModelIndex row(index);
  if (hasAttachment(message)) {
    const bool idle = !model_.loadingAttachments().contains(message.id);
    QAction* open = menu->addAction(QStringLiteral("Öffnen"), this,
                                    [this, row] { openAttachment(row, false); });
    QAction* reveal =
        menu->addAction(revealText(), this, [this, row] { openAttachment(row, true); });
    open->setEnabled(idle);
    reveal->setEnabled(idle);
  } else {
    // An attachment's menu holds exactly its two entries; a text message can be copied.
    menu->addAction(QStringLiteral("Kopieren"), this, [this, row] { copyMessage(row); });
  }
  const QPoint at = event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : viewport()->mapToGlobal(visualRect(index).center());
  menu->popup(at);
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
  QListView::mouseMoveEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  bool overEntry = false;
  if (index.isValid()) {
    QStyleOptionViewItem option;
    // Sets the option's widget, from which the delegate takes the viewport's width; the tested
    // rectangle thus matches the painted one.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    overEntry = delegate_->attachmentRect(option, index).contains(event->position().toPoint());
  }
  viewport()->setCursor(overEntry ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool MessageListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    delegate_->forgetAll();
  return QListView::viewportEvent(event);
}

}  // namespace varnel::app::views
