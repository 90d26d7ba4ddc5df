// Composer field: key handling and height.
#include "views/conversation/composer_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

namespace varnel::app::views {

ComposerEdit::ComposerEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves on to the next widget, so the field does not trap keyboard users; no tab can be
  // typed.
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The layout must not stretch the field vertically, because fitHeight alone decides its height.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Covers typing, pasted text and lines that wrap anew after a width change, without watching
  // each cause.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitHeight(); });
  fitHeight();
}

void ComposerEdit::appendPiece(const QString& text) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // Line break and piece form one edit block, so a single undo removes both.
  cursor.beginEditBlock();
  if (!document()->isEmpty()) cursor.insertText(QStringLiteral("\n"));
  cursor.insertText(text);
  cursor.endEditBlock();
  setTextCursor(cursor);
}

void ComposerEdit::prependText(const QString& text) {
  // A cursor of its own that is never set on the widget: the user's cursor keeps its place in the
  // typed text and moves along with it.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(text);
}

void ComposerEdit::clearText() {
  QTextCursor cursor(document());
  // Removing through a cursor keeps the undo history, which setPlainText or clear() would drop, so
  // undo brings the text back.
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  setTextCursor(cursor);
}

void ComposerEdit::setPlaceholder(const QString& text) {
  if (text == placeholderText()) return;
  setPlaceholderText(text);
  viewport()->update();
}

int ComposerEdit::shownLines() const {
  // The plain-text layout measures its document in lines.
  const int lines = int(std::ceil(document()->documentLayout()->documentSize().height()));
  // Beyond `kMaxLines` the field stops growing and its content scrolls; below `kMinLines` it stays
  // at that height.
  return std::clamp(lines, kMinLines, kMaxLines);
}

int ComposerEdit::heightForLines(int lines) const {
  // Adds up everything around the lines as well. With a line spacing of 16 and a document margin
  // of 4, three lines need 48 + 8 = 56 pixels plus contents margins and frame; leaving one out
  // would make the text scroll too early.
  const QMargins margins = contentsMargins();
  return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) +
         margins.top() + margins.bottom() + 2 * frameWidth();
}

void ComposerEdit::fitHeight() {
  const int height = heightForLines(shownLines());
  // Setting a height resizes the field, which can lead back here through the layout; an equal
  // height ends that round.
  if (height != this->height()) {
    setFixedHeight(height);
    updateGeometry();
  }
}

QSize ComposerEdit::sizeHint() const {
  return {QPlainTextEdit::sizeHint().width(), heightForLines(shownLines())};
}

QSize ComposerEdit::minimumSizeHint() const {
  // Based on the fewest lines rather than on the shown ones, so this hint does not grow with the
  // text.
  return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(kMinLines)};
}

void ComposerEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter on the number pad carries KeypadModifier; masked out, it acts just like Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ShiftModifier) {
      // Inserts a newline, which starts a new block, where the base class would put a line
      // separator for Shift+Return. The cursor is a copy, but its edit goes to the shared
      // document.
      textCursor().insertText(QStringLiteral("\n"));
      event->accept();
      return;
    }
    if (mods == Qt::NoModifier) {
      // The field only reports the wish to send and keeps its text; the receiver decides whether
      // to send and clear it.
      Q_EMIT submitted();
      event->accept();
      return;
    }
  }
  // Return with other modifiers, such as Ctrl, also ends up here along with all other keys.
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace varnel::app::views
