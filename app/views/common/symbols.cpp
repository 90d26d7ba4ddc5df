#include "views/common/symbols.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgRenderer>

namespace varnel::app::views {

namespace {

QString symbolPath(const QString& name) {
  return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

QColor orText(const QColor& color) {
  return color.isValid() ? color : QApplication::palette().color(QPalette::WindowText);
}

// Renders the black-stroked SVG, then paints `color` over its opaque pixels.
QPixmap render(const QString& name, const QSize& size, const QColor& color, qreal dpr) {
  QSvgRenderer renderer(symbolPath(name));
  if (!renderer.isValid() || size.isEmpty()) return {};
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
  return pixmap;
}

class SymbolEngine final : public QIconEngine {
 public:
  SymbolEngine(QString name, QColor color) : name_(std::move(name)), color_(std::move(color)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, render(name_, rect.size(), colorFor(mode), dpr));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    return render(name_, size, colorFor(mode), 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    return render(name_, size, colorFor(mode), scale);
  }
  QIconEngine* clone() const override { return new SymbolEngine(name_, color_); }
  QString key() const override { return QStringLiteral("varnel-symbol"); }

 private:
  QColor colorFor(QIcon::Mode mode) const {
    QColor color = orText(color_);
    if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4f);
    return color;
  }
  QString name_;
  QColor color_;
};

}  // namespace

bool hasSymbol(const QString& name) {
  return QFile::exists(symbolPath(name));
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal dpr) {
  return render(name, QSize(size, size), orText(color), dpr);
}

QIcon symbolIcon(const QString& name, const QColor& color) {
  if (!hasSymbol(name)) return {};
  return QIcon(new SymbolEngine(name, color));
}

QPixmap checkedCircle(int size, const QColor& fill, const QColor& check, qreal dpr) {
  QPixmap pixmap = symbolPixmap(QStringLiteral("checkmark.circle.fill"), size, fill, dpr);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 24.0, size / 24.0);
  // The symbol's own check: M7.5 12.3 l3 3 l6 -6.3, stroke 2, round.
  QPainterPath path(QPointF(7.5, 12.3));
  path.lineTo(10.5, 15.3);
  path.lineTo(16.5, 9.0);
  painter.setPen(QPen(check, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  return pixmap;
}

QIcon appIcon() {
  // The installed SVG's sizes pre-rendered, loaded once, since the window icon, the main window
  // and the splash all ask for it during start-up. Every size is handed to the window system with
  // each window (a 256-pixel one alone is 256 KiB); docks and menus that want larger ones take
  // the installed scalable icon.
  static const QIcon icon = [] {
    QIcon loaded;
    for (int size : {16, 24, 32, 48, 64, 128}) {
      loaded.addFile(QStringLiteral(":/app/de.varnel.support-%1.png").arg(size), QSize(size, size));
    }
    return loaded;
  }();
  return icon;
}

SymbolLabel::SymbolLabel(QString name, int size, QPalette::ColorRole role, QWidget* parent)
    : SymbolLabel(
          std::move(name), size, [role](const QPalette& palette) { return palette.color(role); },
          parent) {}

SymbolLabel::SymbolLabel(QString name, int size, ColorOf colorOf, QWidget* parent)
    : QLabel(parent), name_(std::move(name)), size_(size), colorOf_(std::move(colorOf)) {
  render();
}

QColor SymbolLabel::symbolColor() const {
  return colorOf_(palette());
}

void SymbolLabel::render() {
  const QColor color = symbolColor();
  const qreal ratio = devicePixelRatioF();
  if (!pixmap().isNull() && color == drawnColor_ && ratio == drawnRatio_) return;
  drawnColor_ = color;
  drawnRatio_ = ratio;
  setPixmap(symbolPixmap(name_, size_, color, ratio));
}

void SymbolLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) render();
}

void SymbolLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  render();  // the screen, and with it the pixel ratio, is known from here on
}

}  // namespace varnel::app::views
