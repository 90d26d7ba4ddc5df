// QrBild: a QR code drawn from the core's matrix, black modules on a white square with a quiet
// zone, centred in the largest square that fits.
#pragma once

#include <QWidget>
#include <optional>

#include "bindings/records.h"

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Main thread. The matrix is asked for once per text, not per paint; a text that cannot be
// encoded hides the view (it then takes no room).
class QrBild final : public QWidget {
  Q_OBJECT

 public:
  explicit QrBild(model::SessionModel& model, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  bool hasCode() const { return matrix_.has_value(); }
  QSize sizeHint() const override { return {180, 180}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  model::SessionModel& model_;
  QString text_;
  std::optional<bindings::FfiQrMatrix> matrix_;
};

}  // namespace varnel::app::views
