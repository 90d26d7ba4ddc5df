#include "views/common/segmented_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include "views/common/mnemonic.h"

namespace varnel::app::views {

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
    auto* button = new QToolButton(this);
    button->setCheckable(true);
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
