/*
 * Reduces the model's list of failed uploads for the open conversation to one visible entry.
 * follow() runs at construction and on each change of selection or failures, copying the first
 * waiting entry into shown_. The buttons act on that copy and leave the strip as it is; it moves
 * on when the model signals a change and follow() runs again.
 */
#include "views/conversation/failed_upload_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/common/colors.h"
#include "views/common/mnemonic.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {

namespace {

QPushButton* button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(escapeMnemonic(text), parent);
  b->setAccessibleName(text);
  // Return presses it too, not only Space.
  b->setAutoDefault(true);
  return b;
}

}  // namespace

QString FailedUploadStrip::text(const model::SessionModel::FailedUpload& failed) {
  // Both values go into one arg() call, which replaces in a single pass. With chained calls a file
  // named "50%2.pdf" would have its own "%2" replaced by the reason.
  return QStringLiteral("„%1“ wurde nicht gesendet: %2").arg(failed.fileName, failed.reason);
}

QString FailedUploadStrip::moreText(qsizetype count) {
  // follow() passes the waiting files less the one shown: three waiting give 2 and the plural
  // text, two give 1 and the singular, one gives 0 and no text.
  if (count <= 0) return {};
  if (count == 1) return QStringLiteral("Eine weitere Datei wurde nicht gesendet.");
  return QStringLiteral("%1 weitere Dateien wurden nicht gesendet.").arg(count);
}

FailedUploadStrip::FailedUploadStrip(model::SessionModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      label_(new QLabel(this)),
      more_(new QLabel(this)),
      retry_(button(QStringLiteral("Erneut senden"), this)),
      discard_(button(QStringLiteral("Verwerfen"), this)) {
  setAccessibleName(QStringLiteral("Nicht gesendete Datei"));
  auto* symbol = new SymbolLabel(
      QStringLiteral("exclamationmark.triangle"), 16, [](const QPalette&) { return colors::red(); },
      this);
  for (QLabel* line : {label_, more_}) {
    // File name and reason are foreign text, so they must not be read as markup.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
  }
  applyTextStyle(label_, TextStyle::callout);
  applyTextStyle(more_, TextStyle::caption);
  setSecondaryText(more_);

  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(label_);
  lines->addWidget(more_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->addWidget(symbol, 0, Qt::AlignTop);
  layout->addLayout(lines, 1);
  layout->addWidget(retry_, 0, Qt::AlignVCenter);
  layout->addWidget(discard_, 0, Qt::AlignVCenter);
  // Maximum keeps the strip from growing beyond its size hint, so spare height goes elsewhere.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  connect(retry_, &QPushButton::clicked, this, &FailedUploadStrip::retry);
  connect(discard_, &QPushButton::clicked, this, &FailedUploadStrip::discard);
  // A change of selection matters as much as a change of the list, since the entries are looked up
  // per conversation.
  for (auto signal :
       {&model::SessionModel::selectedChanged, &model::SessionModel::failedUploadsChanged})
    connect(&model_, signal, this, &FailedUploadStrip::follow);
  follow();
}

void FailedUploadStrip::follow() {
  const auto& selected = model_.selected();
  const QList<model::SessionModel::FailedUpload> waiting =
      selected ? model_.failedUploads(model_.selectedAccountKey(), selected->id)
               : QList<model::SessionModel::FailedUpload>();
  if (waiting.isEmpty()) {
    // Clearing the copy makes retry() and discard() do nothing while no file is shown.
    shown_.reset();
    setVisible(false);
    return;
  }
  // Copied, because `waiting` ends with this call while the buttons need the entry later.
  shown_ = waiting.constFirst();
  const QString said = text(*shown_);
  label_->setText(said);
  more_->setText(moreText(waiting.size() - 1));
  more_->setVisible(waiting.size() > 1);
  // Read with either button: which file, and why.
  setAccessibleDescription(said);
  retry_->setAccessibleDescription(said);
  discard_->setAccessibleDescription(said);
  setVisible(true);
}

void FailedUploadStrip::retry() {
  // Account, session and path come from the shown entry, not from the current selection, so the
  // click concerns the file whose name is on screen.
  if (shown_) model_.retryUpload(shown_->accountKey, shown_->sessionId, shown_->path);
}

void FailedUploadStrip::discard() {
  if (shown_) model_.discardFailedUpload(shown_->accountKey, shown_->sessionId, shown_->path);
}

void FailedUploadStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor tint = colors::red();
  // At 12 % opacity the window's background shows through, so the tint suits light and dark
  // palettes. The child widgets are painted afterwards, on top of it.
  tint.setAlphaF(0.12f);
  painter.fillRect(rect(), tint);
}

}  // namespace varnel::app::views
