// ElidedLabel: a one-line plain-text label that shrinks with its layout and elides at the end.
#pragma once

#include <QLabel>

namespace varnel::app::views {

// Keeps the whole text for its size hint, tool tip and accessible name, and shows as much of it
// as fits with "…" at the end, so a long server text never widens its window. The tool tip is
// shown on hover only (toolTip() stays empty). Main thread.
class ElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The whole text; `text()` is what is shown.
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
};

}  // namespace varnel::app::views
