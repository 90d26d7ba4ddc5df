// The bundled symbol images (SVG in the program's resources), drawn in a chosen colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <functional>

namespace varnel::app::views {

// Symbols are named as the views name them ("bubble.left.and.bubble.right", "checkmark", ...);
// see views/common/symbols/. An unknown name gives a null icon. Main thread.
bool hasSymbol(const QString& name);
// The symbol at `size` device-independent pixels, in `color` (the palette's text colour when
// invalid), for the device pixel ratio `dpr`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color = QColor(),
                     qreal dpr = 1.0);
// An icon that draws the symbol in `color` at any size (the palette's text colour when invalid;
// disabled states are greyed by the style).
QIcon symbolIcon(const QString& name, const QColor& color = QColor());
// The "checkmark.circle.fill" symbol in `fill` with its check drawn in `check` (a tinted symbol
// would fill the check with the circle's colour).
QPixmap checkedCircle(int size, const QColor& fill, const QColor& check, qreal dpr);
// The application icon (its sizes pre-rendered from de.varnel.support.svg), loaded once per
// process. Main thread.
QIcon appIcon();

// A label showing a symbol in a colour taken from its own palette, drawn again whenever that
// palette changes (the window tint arriving or changing) or the label moves to a screen of
// another pixel ratio. Main thread.
class SymbolLabel final : public QLabel {
  Q_OBJECT

 public:
  using ColorOf = std::function<QColor(const QPalette&)>;

  // Drawn in the palette's `role` (the tint is QPalette::Highlight).
  SymbolLabel(QString name, int size, QPalette::ColorRole role, QWidget* parent = nullptr);
  // Drawn in the colour `colorOf` picks from the palette.
  SymbolLabel(QString name, int size, ColorOf colorOf, QWidget* parent = nullptr);

  QString symbolName() const { return name_; }
  // The colour the symbol is drawn in now.
  QColor symbolColor() const;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();

  QString name_;
  int size_;
  ColorOf colorOf_;
  QColor drawnColor_;
  qreal drawnRatio_ = 0;
};

}  // namespace varnel::app::views
