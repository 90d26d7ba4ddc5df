// The text a list shows over itself while it has nothing to show ("Keine Sessions").
#pragma once

#include <QLabel>
#include <QPointer>

class QAbstractItemView;

namespace varnel::app::views {

// A plain-text label in the secondary colour, centred over the list's viewport. It is a sibling
// of the list rather than a child of its viewport, so assistive tools find it (a list exposes
// only its rows) and it is painted in the secondary colour, not in the list's text colour.
// Mouse events pass through to the list. It shows while the owner wants it shown and the list
// is visible. Main thread.
class EmptyOverlay final : public QLabel {
  Q_OBJECT

 public:
  // `list` must have a parent widget; the overlay becomes that parent's child.
  EmptyOverlay(QAbstractItemView* list, const QString& text);

  // Whether the owner wants the text shown (the list's emptiness and loading are the owner's).
  void setWanted(bool wanted);
  bool wanted() const { return wanted_; }
  // Shown exactly while the list's model has no rows, from now on.
  void followRowCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QAbstractItemView> list_;
  bool wanted_ = false;
};

}  // namespace varnel::app::views
