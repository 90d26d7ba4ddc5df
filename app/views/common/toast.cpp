/*
 * Shows a message and an optional offer button on a painted, rounded background, and reports
 * presses through signals while leaving the hiding to its owner. Mouse, keyboard and the
 * accessibility action all end in the same `clicked` signal; the button has its own. The label and
 * the button hold the state that the size calculations read, so the owner should measure again
 * after changing either text. Showing the toast, or changing its text while visible, raises an
 * accessibility alert.
 */
#include "views/common/toast.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/common/colors.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

namespace {

constexpr int kPadding = 8;

// An alert to assistive tools, dismissed by pressing it like a click.
class ToastAccessible final : public QAccessibleWidget {
 public:
  explicit ToastAccessible(Toast* toast) : QAccessibleWidget(toast, QAccessible::AlertMessage) {}

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      Q_EMIT static_cast<Toast*>(widget())->clicked();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* toastFactory(const QString& className, QObject* object) {
  // Qt asks with the names of base classes too, so only the exact class name is answered; null
  // lets Qt try its other factories.
  if (className == QLatin1String(Toast::staticMetaObject.className())) {
    if (auto* toast = qobject_cast<Toast*>(object)) return new ToastAccessible(toast);
  }
  return nullptr;
}

}  // namespace

Toast::Toast(QWidget* parent)
    : QFrame(parent), label_(new QLabel(this)), offer_(new QPushButton(this)) {
  // The static local runs the installation once per process, however many toasts are made.
  static const bool installed = [] {
    QAccessible::installFactory(toastFactory);
    return true;
  }();
  Q_UNUSED(installed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout->setSpacing(kPadding);
  layout->addWidget(label_);
  layout->addWidget(offer_, 0, Qt::AlignRight);
  // White on the red note, outlined so it reads as a button.
  offer_->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid white;"
                     " border-radius: 5px; padding: 3px 10px; }"
                     "QPushButton:hover { background: rgba(255, 255, 255, 40); }"
                     "QPushButton:pressed { background: rgba(255, 255, 255, 80); }"
                     "QPushButton:focus { border: 2px solid white; }"));
  offer_->setCursor(Qt::PointingHandCursor);
  offer_->hide();
  connect(offer_, &QPushButton::clicked, this, &Toast::offerChosen);
  label_->setTextFormat(Qt::PlainText);
  // Without text interaction the label leaves mouse events unhandled, so they reach the toast and
  // a click on the text counts as well.
  label_->setTextInteractionFlags(Qt::NoTextInteraction);
  label_->setWordWrap(true);
  applyTextStyle(label_, TextStyle::callout);
  QPalette white = label_->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  label_->setPalette(white);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleDescription(QStringLiteral("Fehlermeldung, zum Schließen klicken"));
}

void Toast::setMessage(const QString& message) {
  const bool changed = message != label_->text();
  label_->setText(message);
  setAccessibleName(message);
  updateGeometry();
  // A hidden toast stays silent here because showEvent announces it later; setting the same text
  // again while visible raises no second alert.
  if (changed && isVisible()) announce();
}

void Toast::announce() {
  if (label_->text().isEmpty()) return;
  // Counted only past the check for empty text, so showing a toast without a message leaves the
  // number as it was.
  ++alerts_;
  QAccessibleEvent event(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

void Toast::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  announce();
}

QString Toast::message() const {
  return label_->text();
}

void Toast::setOffer(const QString& label) {
  offer_->setText(label);
  offer_->setAccessibleName(label);
  offer_->setVisible(!label.isEmpty());
  updateGeometry();
}

int Toast::idealWidth() const {
  int widest = 0;
  // Explicit line breaks are measured separately, so the longest line decides and not the sum of
  // them all.
  for (const QString& line : label_->text().split(u'\n')) {
    widest = qMax(widest, label_->fontMetrics().horizontalAdvance(line));
  }
  // isHidden reflects the button's own state, whereas isVisible would also be false while the
  // toast itself is not shown, and measuring before showing would miss the button.
  if (!offer_->isHidden()) widest = qMax(widest, offer_->sizeHint().width());
  // A widest line of 100 pixels gives 100 + 16 + 2 = 118.
  return widest + 2 * kPadding + 2;
}

int Toast::heightForWidth(int width) const {
  // The button's share includes the layout spacing between it and the label, which is also
  // kPadding; without an offer both drop out.
  const int offer = offer_->isHidden() ? 0 : offer_->sizeHint().height() + kPadding;
  return label_->heightForWidth(width - 2 * kPadding) + offer + 2 * kPadding;
}

void Toast::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the toast does not count, so a press can be cancelled by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void Toast::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    Q_EMIT clicked();
    return;
  }
  QFrame::keyPressEvent(event);
}

void Toast::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor background = colors::red();
  background.setAlphaF(0.9f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace varnel::app::views
