#include "views/common/segmented_control.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionFocusRect>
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

void SegmentButton::paintEvent(QPaintEvent* event) {
  if (!isChecked()) {
    QToolButton::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = palette().color(QPalette::Highlight);
  painter.setPen(QPen(fill.darker(115), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const QColor ink = palette().color(QPalette::HighlightedText);
  for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
    option.palette.setColor(role, ink);
  }
  option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
  painter.drawControl(QStyle::CE_ToolButtonLabel, option);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(3, 3, -3, -3);
    focus.backgroundColor = fill;
    focus.palette.setColor(QPalette::WindowText, ink);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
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
    group_->addButton(button, i);
    layout_->addWidget(button);
    buttons_.append(button);
  }
  showValue();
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
}

}  // namespace varnel::app::views
