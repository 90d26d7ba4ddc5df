// Shared parts of the sheets.
#include "views/common/sheet_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>

#include "views/common/colors.h"
#include "views/common/empty_overlay.h"
#include "views/common/row_list.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"

namespace varnel::app::views::sheet {

void setUp(QDialog* dialog, const QString& title) {
  // Create the dialog with `new` and don't use the pointer after closing, unless it is guarded.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(title);
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // A QLabel's default format guesses from the content, so a name containing tags would be
  // rendered as markup.
  label->setTextFormat(Qt::PlainText);
  QFont font = textFont(TextStyle::title);
  font.setBold(true);
  label->setFont(font);
  return label;
}

QHBoxLayout* header(QLabel* heading, const QList<QWidget*>& buttons) {
  // Made without a parent: the caller has to add the row to a layout, which then owns it.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(12, 12, 12, 12);
  // Stretch 1 against the buttons' 0 gives the heading all spare width and pushes the buttons to
  // the edge.
  row->addWidget(heading, 1);
  for (QWidget* button : buttons) row->addWidget(button);
  return row;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

void setUpList(QListView* list, const QString& name) {
  list->setAccessibleName(name);
  list->setFrameShape(QFrame::NoFrame);
  setUpRowList(list);
}

QToolButton* plusButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbolIcon(QStringLiteral("plus")));
  // With no text on the button, a screen reader depends on this name; the tooltip tells the same
  // to mouse users.
  button->setAccessibleName(QStringLiteral("Hinzufügen"));
  button->setToolTip(QStringLiteral("Hinzufügen"));
  button->setAutoRaise(true);
  return button;
}

QLabel* emptyOverlay(QAbstractItemView* list, const QString& text) {
  auto* overlay = new EmptyOverlay(list, text);
  overlay->followRowCount();
  return overlay;
}

QLabel* errorLine(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  applyTextStyle(label, TextStyle::callout);
  // Changes one role in a copy of the label's own palette, so its other colours stay as they are.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors::red());
  label->setPalette(palette);
  // An explicit hide() also keeps the line hidden when its parent is shown later.
  label->hide();
  return label;
}

// Presence decides, not content: an error holding an empty string still shows the line, blank. No
// error clears text and accessible name as well, so an old message doesn't linger in the hidden
// label.
void showError(QLabel* line, const std::optional<QString>& error) {
  line->setText(error.value_or(QString()));
  line->setAccessibleName(error.value_or(QString()));
  line->setVisible(error.has_value());
}

}  // namespace varnel::app::views::sheet
