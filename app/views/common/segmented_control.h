// A row of exclusive segments that reports the user's choice and shows the value it is given.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace varnel::app::views {

// The control never applies a choice itself: a click emits `chosen` and the shown value stays
// until the owner calls `setValue` (usually from the model's change signal). A value that names
// no segment, or none, checks no segment. Main thread.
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

 private:
  void showValue();

  QHBoxLayout* layout_;
  QButtonGroup* group_;
  QList<Segment> segments_;
  QList<QToolButton*> buttons_;
  std::optional<QString> value_;
};

}  // namespace varnel::app::views
