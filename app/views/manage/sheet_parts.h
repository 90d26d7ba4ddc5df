// Parts the management dialogs share: heading, divider, "plus" button, empty-list overlay, the
// error line.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

class QAbstractItemView;
class QFrame;
class QLabel;
class QToolButton;
class QWidget;

namespace varnel::app::views::manage {

// A bold title-style heading (plain text: it may hold a department's name).
QLabel* heading(const QString& text, QWidget* parent);
QFrame* divider(QWidget* parent);
// The icon-only "plus" button, named "Hinzufügen".
QToolButton* plusButton(QWidget* parent);
// A centred secondary text over the list's viewport, shown only while the list is empty.
QLabel* emptyOverlay(QAbstractItemView* list, const QString& text);
// A red, wrapped, plain-text line for a failed save or delete; hidden until it has a text.
QLabel* errorLine(QWidget* parent);
// Shows `error` in the line, or hides it for none.
void showError(QLabel* line, const std::optional<QString>& error);

// The "checkmark.circle.fill" symbol with its check cut out in `check` (a tinted symbol would
// fill the check with the circle's colour).
QPixmap checkedCircle(int size, const QColor& fill, const QColor& check, qreal dpr);

}  // namespace varnel::app::views::manage
