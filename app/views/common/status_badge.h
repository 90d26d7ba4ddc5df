// StatusBadge: the session-status capsule of the session list, the conversation and the context.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;
class QPalette;

namespace varnel::app::views {

// Label and colour of a status code: "bot", "queue", "active", "closed" (exact, case-sensitive),
// anything else shown as it is in the secondary colour. Pure.
struct StatusBadgeLook {
  QString label;
  QColor color;
};
StatusBadgeLook statusBadgeLook(const QString& status, const QPalette& palette);

// The badge's size for `status` in the current font rules. Main thread.
QSize statusBadgeSize(const QString& status);
// Paints the badge with its right edge at `rightEdge` and centred on `centerY`; returns the
// rectangle it took. Main thread.
QRect paintStatusBadge(QPainter& painter, int rightEdge, int centerY, const QString& status,
                       const QPalette& palette);

// The badge as a small widget (conversation header, context panel). Main thread.
class StatusBadge final : public QWidget {
  Q_OBJECT

 public:
  explicit StatusBadge(const QString& status = {}, QWidget* parent = nullptr);
  void setStatus(const QString& status);
  const QString& status() const { return status_; }
  QString label() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString status_;
};

}  // namespace varnel::app::views
