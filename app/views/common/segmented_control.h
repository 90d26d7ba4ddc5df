// A row of exclusive segments that reports the user's choice and shows the value it is given.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QHBoxLayout;

namespace varnel::app::views {

// One segment. The chosen one is filled with the tint (the palette's Highlight) and labelled in
// its contrasting text colour, so it stands out in light and dark palettes alike (a style's own
// checked look is often no more than a shade). Focus is an outline only (in the tint, or in the
// label's colour on the chosen one), drawn when the style shows keyboard focus: the style's own
// focus look is a tinted fill that reads as chosen. Assistive tools read it as a radio button,
// checked while chosen. Main thread.
class SegmentButton final : public QToolButton {
  Q_OBJECT

 public:
  explicit SegmentButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The control never applies a choice itself: a click, Space or Return on a segment emits
// `chosen` and the shown value stays until the owner calls `setValue` (usually from the model's
// change signal). A value that names no segment, or none, checks no segment. The shown segment
// is filled with the tint; segments are radio buttons to assistive tools, the shown one checked.
//
// Keyboard: the control is one Tab stop, entered at the shown segment (the first when none is
// shown); the arrow keys move the focus between segments without choosing, since a choice may
// reload a list or tell servers a new presence; Space or Return chooses the focused segment.
// A click moves the focus to the clicked segment. Main thread.
class SegmentedControl final : public QWidget {
  Q_OBJECT

 public:
  struct Segment {
    QString value;
    QString text;  // shown literally ('&' is escaped here)
    QIcon icon;
    QString accessibleName;  // defaults to `text`
  };

  explicit SegmentedControl(QWidget* parent = nullptr);

  void setSegments(const QList<Segment>& segments);
  const QList<Segment>& segments() const { return segments_; }
  void setValue(const std::optional<QString>& value);
  const std::optional<QString>& value() const { return value_; }
  // The segment's button (tests, focus), or null.
  QToolButton* button(const QString& value) const;

 Q_SIGNALS:
  void chosen(const QString& value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showValue();
  // Puts the segments into the Tab chain right after the control, in their order.
  void placeInTabChain();
  // Makes the segment at `index` the control's only Tab stop.
  void setTabStop(int index);
  // The shown segment's index, else 0 (-1 without segments).
  int shownIndex() const;
  int focusedIndex() const;
  // Moves the focus `step` segments on; no wrap.
  void moveFocus(int step);

  QHBoxLayout* layout_;
  QButtonGroup* group_;
  QList<Segment> segments_;
  QList<QToolButton*> buttons_;
  std::optional<QString> value_;
};

}  // namespace varnel::app::views
