// The composer's text field: plain text, 1 to 4 lines high, Return sends and Shift+Return breaks.
#pragma once

#include <QPlainTextEdit>

namespace varnel::app::views {

// Every change goes through QTextCursor so the undo history stays whole. Main thread.
class ComposerEdit final : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kMinLines = 1;
  static constexpr int kMaxLines = 4;

  explicit ComposerEdit(QWidget* parent = nullptr);

  // Appends `text` (after a line feed when the field holds anything, blanks included).
  void appendPiece(const QString& text);
  // Puts `text` before everything, as one undoable step; the caret stays where it was.
  void prependText(const QString& text);
  // Empties the field as one undoable step.
  void clearText();
  // Sets the placeholder and repaints it at once (the base class repaints a shown placeholder
  // only when the text changes).
  void setPlaceholder(const QString& text);
  // The number of visual lines the field is currently sized for.
  int shownLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // Return or Enter without Shift.
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int heightForLines(int lines) const;
  void fitHeight();
};

}  // namespace varnel::app::views
