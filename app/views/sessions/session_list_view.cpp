/*
 * Shows the session list with its counters, tab segments and refresh bar, all fed by one session
 * model. Model signals call the show methods, which read the current state afresh; user input goes
 * the other way, through selectTab(), open() and reloadSessionsAsync(). The rows pass through
 * SessionRowsModel, which supplies the texts for display and assistive tools, while the delegate
 * asks the model which row is selected. The constructor calls the show methods once at the end,
 * when the widgets they use exist.
 */
#include "views/sessions/session_list_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/busy_indicator.h"
#include "views/common/colors.h"
#include "views/common/empty_overlay.h"
#include "views/common/segmented_control.h"
#include "views/common/status_badge.h"
#include "views/common/text_rules.h"
#include "views/common/text_styles.h"
#include "views/sessions/session_row_delegate.h"

namespace varnel::app::views {

namespace {

using Rows = model::RecordListModel<model::SessionRow>;

// One counter: the value in digits without grouping over its caption.
QWidget* counter(const QString& caption, int64_t value, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  auto* number = new QLabel(QString::number(value), box);
  number->setTextFormat(Qt::PlainText);
  QFont digits = textFont(TextStyle::headline);
  number->setFont(digits);
  number->setAlignment(Qt::AlignHCenter);
  number->setObjectName(QStringLiteral("value"));
  auto* label = new QLabel(caption, box);
  label->setTextFormat(Qt::PlainText);
  applyTextStyle(label, TextStyle::caption);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors::secondary(palette));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignHCenter);
  layout->addWidget(number);
  layout->addWidget(label);
  // Read as one phrase, such as "Wartet: 7", instead of two unrelated labels.
  box->setAccessibleName(caption + QStringLiteral(": ") + QString::number(value));
  box->setObjectName(caption);
  return box;
}

}  // namespace

// Answers the display, accessibility and tooltip roles from the session record and passes other
// roles, including the record itself, to the source model. A row without a session record yields
// an empty value.
QVariant SessionRowsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole &&
      role != Qt::AccessibleDescriptionRole && role != Qt::ToolTipRole) {
    return QIdentityProxyModel::data(index, role);
  }
  const QVariant record = QIdentityProxyModel::data(index, Rows::RecordRole);
  if (!record.canConvert<model::SessionRow>()) return {};
  // value() returns a temporary; binding this reference to its member keeps that temporary alive
  // until the function ends.
  const model::ListedSession& session = record.value<model::SessionRow>().session;
  if (role == Qt::AccessibleDescriptionRole) {
    // In the row's order: the unread dot after the name, the badge, then the last message.
    QString description = session.unreadCount > 0 ? QStringLiteral("ungelesen, ") : QString();
    // Only the label of the badge is used, so a default palette is enough. An unread session reads
    // as "ungelesen, ", the badge label, ", " and the last message.
    return description + statusBadgeLook(session.status, QPalette()).label + QStringLiteral(", ") +
           secondLine(session.lastMessage);
  }
  // An empty value here means that no tooltip appears and the source model's own is not used.
  if (role == Qt::ToolTipRole) return {};
  return oneLine(session.displayName);
}

SessionListWidget::SessionListWidget(QWidget* parent) : QListView(parent) {
  // The view measures one row and applies its size to the rest, which speeds up long lists but
  // requires rows of equal height.
  setUniformItemSizes(true);
  // Qt's selection is off because the open session is known to the model and painted by the
  // delegate. The current index still works, so the arrow keys can move through the rows.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Sitzungen"));
  // Only `clicked` opens: Fusion's `activated` needs a double click and would open again.
  connect(this, &QListView::clicked, this, &SessionListWidget::openRequested);
}

void SessionListWidget::keyPressEvent(QKeyEvent* event) {
  // Return and Enter open the current row and stop here; passed on, they could also trigger the
  // base class's `activated`. Without a current row the key takes the normal path.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid()) {
    Q_EMIT openRequested(currentIndex());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

SessionListView::SessionListView(model::SessionModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  stats_ = new QWidget(this);
  stats_->setAutoFillBackground(true);
  stats_->setAccessibleName(QStringLiteral("Zähler"));
  {
    QPalette palette = stats_->palette();
    QColor fill = palette.color(QPalette::Text);
    // A faint tint of the text colour suits light and dark palettes alike. It becomes the Window
    // colour, which the widget paints because autoFillBackground is set.
    fill.setAlphaF(0.05f);
    palette.setColor(QPalette::Window, fill);
    stats_->setPalette(palette);
  }
  statsLayout_ = new QHBoxLayout(stats_);
  statsLayout_->setContentsMargins(12, 8, 12, 8);
  statsLayout_->setSpacing(12);
  layout->addWidget(stats_);

  auto* segmentBox = new QWidget(this);
  auto* segmentLayout = new QHBoxLayout(segmentBox);
  segmentLayout->setContentsMargins(8, 8, 8, 8);
  segments_ = new SegmentedControl(segmentBox);
  segments_->setAccessibleName(QStringLiteral("Liste"));
  segmentLayout->addWidget(segments_, 1);
  layout->addWidget(segmentBox);
  connect(segments_, &SegmentedControl::chosen, this,
          [this](const QString& value) { model_.selectTab(value); });

  refreshBar_ = new QProgressBar(this);
  // An empty range turns the bar into a moving busy indicator, as the length of a reload is not
  // known.
  refreshBar_->setRange(0, 0);
  refreshBar_->setTextVisible(false);
  refreshBar_->setFixedHeight(3);
  refreshBar_->setAccessibleName(QStringLiteral("Aktualisiert"));
  refreshBar_->hide();
  layout->addWidget(refreshBar_);

  list_ = new SessionListWidget(this);
  rows_ = new SessionRowsModel(list_);
  rows_->setSourceModel(model_.sessionsModel());
  list_->setModel(rows_);
  // setItemDelegate() does not take ownership, so the delegate gets the list as its parent.
  list_->setItemDelegate(new SessionRowDelegate(
      [this](const model::SessionRow& row) {
        const auto& selected = model_.selected();
        // Id and account must both match; an equal id under another account is not the selected
        // session.
        return selected && selected->id == row.session.id &&
               model_.selectedAccountKey() == row.accountKey;
      },
      list_));
  layout->addWidget(list_, 1);
  connect(list_, &SessionListWidget::openRequested, this, &SessionListView::open);
  // The viewport can change size while this widget does not, for example when the scroll bar
  // appears. The filter catches that and centres the busy indicator again.
  list_->viewport()->installEventFilter(this);

  busy_ = new BusyIndicator(list_->viewport(), 18);
  busy_->setAccessibleName(QStringLiteral("Lädt"));
  busy_->hide();
  empty_ = new EmptyOverlay(list_, QStringLiteral("Keine Sessions"));

  setRefreshScope(this);

  connect(&model_, &model::SessionModel::statsChanged, this, &SessionListView::showStats);
  connect(&model_, &model::SessionModel::queueCountChanged, this, &SessionListView::showStats);
  connect(&model_, &model::SessionModel::listTypeChanged, this, &SessionListView::showSegments);
  connect(&model_, &model::SessionModel::assignInScopeChanged, this,
          &SessionListView::showSegments);
  connect(&model_, &model::SessionModel::sessionsLoadingChanged, this,
          &SessionListView::showOverlay);
  connect(&model_, &model::SessionModel::sessionsChanged, this, &SessionListView::showOverlay);
  // A change of selection alters no row data, so the list would not repaint by itself.
  connect(&model_, &model::SessionModel::selectedChanged, list_->viewport(),
          qOverload<>(&QWidget::update));
  showStats();
  showSegments();
  showOverlay();
}

void SessionListView::showStats() {
  // takeAt() hands over the layout item but leaves its widget alone, so both are deleted here. For
  // the stretch, widget() is null and only the item goes.
  while (QLayoutItem* item = statsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // With statistics there are three counters, and the queue count from the model is not used.
  // Without them a single "Wartet" counter shows that queue count.
  if (const auto& stats = model_.stats()) {
    statsLayout_->addWidget(counter(QStringLiteral("Bot"), stats->botActive, stats_));
    statsLayout_->addWidget(counter(QStringLiteral("Wartet"), stats->queued, stats_));
    statsLayout_->addWidget(counter(QStringLiteral("Aktiv"), stats->active, stats_));
  } else {
    statsLayout_->addWidget(counter(QStringLiteral("Wartet"), model_.queueCount(), stats_));
  }
  statsLayout_->addStretch(1);
}

void SessionListView::showSegments() {
  QList<SegmentedControl::Segment> segments{
      {QStringLiteral("mine"), QStringLiteral("Meine Chats"), {}, {}},
      {QStringLiteral("queue"), QStringLiteral("Warteschlange"), {}, {}}};
  // The "all" tab is offered only while the model reports the assign right in scope.
  if (model_.assignInScope())
    segments.append({QStringLiteral("all"), QStringLiteral("Alle"), {}, {}});
  QStringList now, before;
  for (const auto& s : segments) now.append(s.value);
  for (const auto& s : segments_->segments()) before.append(s.value);
  // The segments are replaced only when their values differ, for example when "all" joins "mine"
  // and "queue". Otherwise only the chosen value is updated.
  if (now != before) segments_->setSegments(segments);
  segments_->setValue(model_.listType());
}

void SessionListView::showOverlay() {
  const bool loading = model_.sessionsLoading();
  busy_->setVisible(loading);
  // The empty text is held back while loading, so it does not appear together with the busy
  // indicator or before a result is known.
  empty_->setWanted(!loading && model_.sessions().isEmpty());
  placeOverlay();
}

void SessionListView::placeOverlay() {
  const QRect area = list_->viewport()->rect();
  busy_->resize(busy_->sizeHint());
  // The indicator is a child of the viewport, so these are viewport coordinates. In a viewport of
  // 300 by 400 the centre is 149, 199, and an indicator of 18 by 18 goes to 140, 190.
  busy_->move(area.center() - QPoint(busy_->width() / 2, busy_->height() / 2));
}

void SessionListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlay();
}

bool SessionListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) placeOverlay();
  return QWidget::eventFilter(watched, event);
}

// Moves the refresh keys to another widget: the old shortcuts are deleted first, then F5 and
// Ctrl+R are created as children of `scope`. They work while the focus is in that widget or one of
// its children.
void SessionListView::setRefreshScope(QWidget* scope) {
  for (QShortcut* shortcut : refreshKeys_) delete shortcut;
  refreshKeys_.clear();
  for (const auto& sequence : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
    auto* shortcut = new QShortcut(sequence, scope);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &SessionListView::refresh);
    // The keys belong to this list: they go when it goes, even when the scope stays.
    if (scope != this) connect(this, &QObject::destroyed, shortcut, &QObject::deleteLater);
    refreshKeys_.append(shortcut);
  }
}

void SessionListView::refresh() {
  // One reload at a time: further requests are dropped until the callback clears `refreshing_`.
  if (refreshing_) return;
  auto* receiver = new QObject(this);
  // The marker and the bar are set before the call, so that a callback running at once would still
  // leave the bar hidden and the marker cleared.
  refreshing_ = receiver;
  refreshBar_->show();
  // A new receiver object stands for this one run. As a child of the view it is destroyed with it,
  // or by the callback when the run ends.
  model_.reloadSessionsAsync(false, receiver, [this, receiver] {
    refreshBar_->hide();
    receiver->deleteLater();
    refreshing_.clear();
  });
}

void SessionListView::open(const QModelIndex& index) {
  const QVariant record = index.data(Rows::RecordRole);
  // An invalid index or one without a session record opens nothing.
  if (!record.canConvert<model::SessionRow>()) return;
  // Takes a copy, so the row does not depend on the index staying valid while the model opens the
  // session. The account key goes along because the id alone does not name the account.
  const model::SessionRow row = record.value<model::SessionRow>();
  model_.open(row.accountKey, row.session);
}

}  // namespace varnel::app::views
