#include "views/common/segmented_control.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include "views/common/mnemonic.h"

namespace varnel::app::views {

namespace {

// What assistive tools read of a segment: a radio button of its group, checked when shown as
// the value, pressed like a button.
class SegmentAccessible final : public QAccessibleWidget {
 public:
  explicit SegmentAccessible(SegmentButton* button)
      : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    return state;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      if (button()->isEnabled()) button()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  SegmentButton* button() const { return static_cast<SegmentButton*>(widget()); }
};

QAccessibleInterface* segmentFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(SegmentButton::staticMetaObject.className())) {
    if (auto* button = qobject_cast<SegmentButton*>(object)) return new SegmentAccessible(button);
  }
  return nullptr;
}

}  // namespace

SegmentButton::SegmentButton(QWidget* parent) : QToolButton(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(segmentFactory);
    return true;
  }();
  Q_UNUSED(installed);
  setCheckable(true);
}

void SegmentButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The style's focus look (Fusion: a tinted fill) would make a second segment look chosen.
  option.state &= ~QStyle::State_HasFocus;
  QColor frame = palette().color(QPalette::Highlight);
  if (!isChecked()) {
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::Antialiasing);
  } else {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = frame;
    painter.setPen(QPen(fill.darker(115), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QColor ink = palette().color(QPalette::HighlightedText);
    for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
      option.palette.setColor(role, ink);
    }
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    frame = ink;
  }
  // Like the style's own focus frames: shown once the keyboard has moved the focus.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    painter.setPen(QPen(frame, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 3, 3);
  }
}

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // Exclusivity is ours: an exclusive group could not show "no segment".
  group_->setExclusive(false);
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
    showValue();  // undo the click's own check; the owner decides
    if (id >= 0 && id < segments_.size()) Q_EMIT chosen(segments_[id].value);
  });
}

void SegmentedControl::setSegments(const QList<Segment>& segments) {
  for (QToolButton* button : buttons_) {
    group_->removeButton(button);
    delete button;
  }
  buttons_.clear();
  segments_ = segments;
  for (int i = 0; i < segments_.size(); ++i) {
    const Segment& segment = segments_[i];
    auto* button = new SegmentButton(this);
    button->setAutoRaise(false);
    button->setText(escapeMnemonic(segment.text));
    button->setIcon(segment.icon);
    button->setToolButtonStyle(segment.icon.isNull()    ? Qt::ToolButtonTextOnly
                               : segment.text.isEmpty() ? Qt::ToolButtonIconOnly
                                                        : Qt::ToolButtonTextBesideIcon);
    button->setAccessibleName(segment.accessibleName.isEmpty() ? segment.text
                                                               : segment.accessibleName);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->installEventFilter(this);
    group_->addButton(button, i);
    layout_->addWidget(button);
    buttons_.append(button);
  }
  placeInTabChain();
  showValue();
}

void SegmentedControl::placeInTabChain() {
  // New widgets join the window's Tab chain at its end, after whatever was made since the
  // control; the segments belong where the control stands. setTabOrder ignores a widget that
  // takes no focus, so the control takes it for the moment.
  const Qt::FocusPolicy own = focusPolicy();
  setFocusPolicy(Qt::TabFocus);
  QWidget* previous = this;
  for (QToolButton* button : buttons_) {
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
  setFocusPolicy(own);
}

void SegmentedControl::setValue(const std::optional<QString>& value) {
  value_ = value;
  showValue();
}

QToolButton* SegmentedControl::button(const QString& value) const {
  for (int i = 0; i < segments_.size(); ++i) {
    if (segments_[i].value == value) return buttons_[i];
  }
  return nullptr;
}

void SegmentedControl::showValue() {
  for (int i = 0; i < segments_.size(); ++i) {
    buttons_[i]->setChecked(value_ && segments_[i].value == *value_);
  }
  // While the focus is inside, the Tab stop stays where it is; it goes back on leaving.
  if (focusedIndex() < 0) setTabStop(shownIndex());
}

int SegmentedControl::shownIndex() const {
  for (int i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->isChecked()) return i;
  }
  return buttons_.isEmpty() ? -1 : 0;
}

int SegmentedControl::focusedIndex() const {
  for (int i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->hasFocus()) return i;
  }
  return -1;
}

void SegmentedControl::setTabStop(int index) {
  // Tab skips the others; a click still focuses them.
  for (int i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void SegmentedControl::moveFocus(int step) {
  const int from = focusedIndex();
  const int to = from + step;
  if (from < 0 || to < 0 || to >= buttons_.size()) return;
  setTabStop(to);
  // Tab reasons, as the style and assistive tools expect of keyboard moves.
  buttons_[to]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool SegmentedControl::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QToolButton*>(watched);
  if (button == nullptr || !buttons_.contains(button)) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & ~(Qt::KeypadModifier)) break;
      const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
      switch (key->key()) {
        case Qt::Key_Left:
          moveFocus(-forward);
          return true;
        case Qt::Key_Right:
          moveFocus(forward);
          return true;
        case Qt::Key_Up:
          moveFocus(-1);
          return true;
        case Qt::Key_Down:
          moveFocus(1);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          if (button->isEnabled()) button->click();
          return true;
        default:
          break;
      }
      break;
    }
    case QEvent::FocusIn:
      setTabStop(static_cast<int>(buttons_.indexOf(button)));
      break;
    case QEvent::FocusOut: {
      // Leaving the control (not just the window): the next Tab in enters at the shown segment.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      auto* next = qobject_cast<QToolButton*>(QApplication::focusWidget());
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
          !(next != nullptr && buttons_.contains(next))) {
        setTabStop(shownIndex());
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace varnel::app::views
