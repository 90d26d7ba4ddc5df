/*
 * Turns a given name into a centred plain-text label in the secondary colour, with the same name
 * for assistive tools.
 */
#include "views/shell/placeholder_view.h"

#include "views/common/colors.h"

namespace varnel::app::views {

PlaceholderView::PlaceholderView(const QString& name, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(name);
  setAlignment(Qt::AlignCenter);
  setAccessibleName(name);
  QPalette secondary = palette();
  secondary.setColor(QPalette::WindowText, colors::secondary(secondary));
  setPalette(secondary);
  // Fixed both ways, so a layout does not stretch the empty label.
  if (name.isEmpty()) setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace varnel::app::views
