/*
 * Draws the QR code for a text as black squares on a white one. setText gets the matrix from the
 * session model and hides the widget when there is none; paintEvent only draws the stored matrix,
 * so setText has to come first.
 */
#include "views/signin/qr_bild.h"

#include <QPainter>
#include <QPainterPath>

#include "model/session_model.h"
#include "views/signin/signin_texts.h"

namespace varnel::app::views {

QrBild::QrBild(model::SessionModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("freigabe-qr"));
  setAccessibleName(QStringLiteral("QR-Code"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setVisible(false);
}

void QrBild::setText(const QString& text) {
  // An unchanged text is skipped only when its matrix exists; a failed one is asked for again.
  if (text == text_ && (matrix_ || text.isEmpty())) return;
  text_ = text;
  matrix_ = model_.loginQr(text);
  // A matrix whose list does not hold n * n entries is not drawn: no entry is read beyond it.
  if (matrix_ && (matrix_->size == 0 ||
                  qsizetype(matrix_->dark.size()) != qsizetype(matrix_->size) * matrix_->size)) {
    matrix_.reset();
  }
  setVisible(matrix_.has_value());
  update();
}

void QrBild::paintEvent(QPaintEvent*) {
  if (!matrix_) return;
  const int side = std::min(width(), height());
  const int n = int(matrix_->size);
  const QrGeometry g = qrGeometry(side, n);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The canvas: the largest square that fits, centred.
  painter.translate((width() - side) / 2, (height() - side) / 2);
  painter.fillRect(QRect(g.origin, g.origin, g.total, g.total), Qt::white);
  QPainterPath path;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      if (!matrix_->dark[r * n + c]) continue;
      // Each module is shifted by four module widths: with module 5 and origin 10, column 0 starts
      // at (0 + 4) * 5 + 10 = 30.
      path.addRect((c + 4) * g.module + g.origin, (r + 4) * g.module + g.origin, g.module,
                   g.module);
    }
  }
  path.setFillRule(Qt::WindingFill);
  painter.fillPath(path, Qt::black);
}

}  // namespace varnel::app::views
