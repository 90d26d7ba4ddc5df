// Shared parts of the management dialogs.
#include "views/manage/sheet_parts.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/common/colors.h"
#include "views/common/empty_overlay.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"

namespace varnel::app::views::manage {

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps QLabel from guessing: with the default format, a name containing tags would
  // be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  QFont font = textFont(TextStyle::title);
  font.setBold(true);
  label->setFont(font);
  return label;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The line starts hidden and without text; showError() fills and shows it. The text can be
// selected with the mouse, so a message can be copied.
QLabel* errorLine(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  applyTextStyle(label, TextStyle::callout);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors::red());
  label->setPalette(palette);
  label->hide();
  return label;
}

void showError(QLabel* line, const std::optional<QString>& error) {
  line->setText(error.value_or(QString()));
  line->setAccessibleName(error.value_or(QString()));
  // Visibility follows the optional, not the text: an error holding an empty string still shows
  // the line, while no error clears the text and hides it.
  line->setVisible(error.has_value());
}

QToolButton* plusButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbolIcon(QStringLiteral("plus")));
  button->setAccessibleName(QStringLiteral("Hinzufügen"));
  button->setToolTip(QStringLiteral("Hinzufügen"));
  button->setAutoRaise(true);
  return button;
}

QLabel* emptyOverlay(QAbstractItemView* list, const QString& text) {
  auto* overlay = new EmptyOverlay(list, text);
  // From here on the overlay follows the list's row count, so callers need not show or hide it.
  overlay->followRowCount();
  return overlay;
}

QPixmap checkedCircle(int size, const QColor& fill, const QColor& check, qreal dpr) {
  QPixmap pixmap = symbolPixmap(QStringLiteral("checkmark.circle.fill"), size, fill, dpr);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The path below is given on a 24-unit grid, and the scale fits it to the requested size. At
  // size 48 the factor is 2: the start point 7.5, 12.3 lands at 15, 24.6 and the stroke of 2
  // becomes 4 wide.
  painter.scale(size / 24.0, size / 24.0);
  // The symbol's own check: M7.5 12.3 l3 3 l6 -6.3, stroke 2, round.
  QPainterPath path(QPointF(7.5, 12.3));
  path.lineTo(10.5, 15.3);
  path.lineTo(16.5, 9.0);
  painter.setPen(QPen(check, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  return pixmap;
}

}  // namespace varnel::app::views::manage
