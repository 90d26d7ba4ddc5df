// The error toast: a red rounded note with a message, dismissed by a click, and at times a
// button that offers what to do instead.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace varnel::app::views {

// The message is shown as plain text (it comes from servers: no markup, no images, no links)
// and wraps within the width the owner gives. A click anywhere on it emits `clicked`; the toast
// does not hide itself. It has no timer. Assistive tools read it as an alert, announced when it
// shows and when its text changes while shown. Main thread.
class Toast final : public QFrame {
  Q_OBJECT

 public:
  explicit Toast(QWidget* parent = nullptr);

  void setMessage(const QString& message);
  QString message() const;
  // The offer's button text; empty hides the button.
  void setOffer(const QString& label);
  QPushButton* offerButton() const { return offer_; }
  // The width that shows the message on one line.
  int idealWidth() const;
  // How often the toast was announced to assistive tools as an alert.
  int alerts() const { return alerts_; }
  // The height the toast needs at `width`.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 Q_SIGNALS:
  void clicked();
  // The offer's button was pressed (not `clicked`).
  void offerChosen();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void announce();

  QLabel* label_;
  QPushButton* offer_;
  int alerts_ = 0;
};

}  // namespace varnel::app::views
