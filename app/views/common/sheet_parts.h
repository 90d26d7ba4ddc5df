// Parts the sheets (window-modal dialogs) share: the set-up, heading and header row, the divider,
// the list of painted rows, the "plus" button, the empty-list text and the error line.
#pragma once

#include <QList>
#include <QString>
#include <optional>

class QAbstractItemView;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListView;
class QToolButton;
class QWidget;

namespace varnel::app::views::sheet {

// Window-modal over its parent, titled `title`, deleted when closed. Main thread.
void setUp(QDialog* dialog, const QString& title);
// A bold title-style heading (plain text: it may hold a department's name).
QLabel* heading(const QString& text, QWidget* parent);
// The header row: the heading, taking the free width, and `buttons` at the trailing edge.
QHBoxLayout* header(QLabel* heading, const QList<QWidget*>& buttons);
QFrame* divider(QWidget* parent);
// A frameless list named `name` of painted rows, set up as setUpRowList does.
void setUpList(QListView* list, const QString& name);
// The icon-only "plus" button, named "Hinzufügen".
QToolButton* plusButton(QWidget* parent);
// A centred secondary text over the list's viewport, shown only while the list is empty.
QLabel* emptyOverlay(QAbstractItemView* list, const QString& text);
// A red, wrapped, plain-text line for a failed save or delete; hidden until it has a text.
QLabel* errorLine(QWidget* parent);
// Shows `error` in the line, or hides it for none.
void showError(QLabel* line, const std::optional<QString>& error);

}  // namespace varnel::app::views::sheet
