/*
 * Builds and paints a small borderless card in two layers. The constructor fixes size, mask and
 * palette and lays out icon, title, status line and bar in an inner widget held at zero opacity,
 * while paintEvent draws window colour, brand tint and edge behind it. The first show event fades
 * in the inner widget alone, so the background is there from the first paint.
 */
#include "views/shell/splash_view.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QRegion>
#include <QVBoxLayout>

#include "views/common/colors.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"
#include "views/common/theme.h"

namespace varnel::app::views {

namespace {

// A region holds whole pixels, so the curve is flattened to a polygon with integer points: the cut
// corners are hard steps, not smoothed.
QRegion roundedMask(const QSize& size, int radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

// Not kept above other programs' windows: the keyring's unlock prompt that a start may wait for
// must be able to come up over it.
SplashView::SplashView(const QString& subtitle, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      content_(new QWidget(this)),
      fade_(new QGraphicsOpacityEffect(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A splash closing while the main window is hidden must not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(kWidth, kHeight);
  setMask(roundedMask(size(), kCornerRadius));
  setWindowTitle(QStringLiteral("VARNEL Support"));
  setAccessibleName(QStringLiteral("VARNEL Support"));
  // Set before the labels are made: the status line further down derives its secondary colour from
  // the palette it has by then.
  setPalette(tintedPalette(palette(), brandColor()));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content_);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(24, 0, 24, 30);
  layout->setSpacing(0);
  // Shares the spare height equally with the stretch after the status line, which centres icon,
  // title and status above the bar.
  layout->addStretch(1);

  auto* icon = new QLabel(content_);
  icon->setPixmap(appIcon().pixmap(104, 104));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);

  auto* title = new QLabel(QStringLiteral("VARNEL Support"), content_);
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = textFont(TextStyle::largeTitle);
  titleFont.setPixelSize(24);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);
  layout->addSpacing(22);
  layout->addWidget(title);

  auto* status = new QLabel(subtitle, content_);
  status->setTextFormat(Qt::PlainText);
  applyTextStyle(status, TextStyle::callout);
  status->setAlignment(Qt::AlignCenter);
  QPalette secondary = status->palette();
  secondary.setColor(QPalette::WindowText, colors::secondary(secondary));
  status->setPalette(secondary);
  layout->addSpacing(6);
  layout->addWidget(status);
  layout->addStretch(1);

  auto* progress = new QProgressBar(content_);
  progress->setRange(0, 0);  // indeterminate
  progress->setTextVisible(false);
  progress->setFixedSize(150, 6);
  progress->setAccessibleName(subtitle);
  layout->addWidget(progress, 0, Qt::AlignHCenter);

  fade_->setOpacity(0.0);
  content_->setGraphicsEffect(fade_);
}

void SplashView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events can come again, after a hide or a restore; the fade must not restart from zero
  // then.
  if (appeared_) return;
  appeared_ = true;
  auto* animation = new QPropertyAnimation(fade_, "opacity", this);
  animation->setDuration(450);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // Frees itself when the fade ends; as a child of the splash it also goes if the splash is
  // destroyed earlier.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplashView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // Ends halfway down: at height 340 the tint falls from 0.16 at y 0 to 0.02 at y 85 and to
  // nothing at y 170. Below that the last, transparent colour continues.
  QLinearGradient gradient(QPointF(0, 0), QPointF(0, height() / 2.0));
  QColor top = brandColor();
  top.setAlphaF(0.16f);
  QColor middle = brandColor();
  middle.setAlphaF(0.02f);
  gradient.setColorAt(0.0, top);
  gradient.setColorAt(0.5, middle);
  gradient.setColorAt(1.0, Qt::transparent);
  painter.fillRect(rect(), gradient);
  // A hairline edge stands in for the shadow a compositor would draw.
  QColor edge = palette().color(QPalette::WindowText);
  edge.setAlphaF(0.15f);
  painter.setPen(QPen(edge, 1));
  painter.setBrush(Qt::NoBrush);
  // Half a pixel in, the 1 pixel pen covers just the outermost pixels; on the edge itself half the
  // line would fall outside the window.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                          kCornerRadius);
}

}  // namespace varnel::app::views
