// Painted rows of a few stacked text lines, each in its own style: the pickers' lists and the
// canned-response management's.
#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

#include "views/common/text_styles.h"

namespace varnel::app::views {

// One line of a row: its text style, weight, whether it is secondary, and how many lines it
// may wrap to (elided after that).
struct RowLine {
  TextStyle style = TextStyle::body;
  QFont::Weight weight = QFont::Normal;
  bool secondary = false;
  int maxLines = 1;
};

// `textsOf` gives a row's texts, one per line style; an absent text leaves its line out.
// Main thread.
class PickerRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using TextsOf = std::function<std::vector<std::optional<QString>>(const QModelIndex&)>;
  PickerRowDelegate(std::vector<RowLine> lines, TextsOf textsOf, QObject* parent = nullptr);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  // Lays the row out (and paints it when `painter` is given); returns its height.
  int layOut(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
             int width) const;

  std::vector<RowLine> lines_;
  TextsOf textsOf_;
};

}  // namespace varnel::app::views
