/*
 * Lays out a scrollable, centred column with one painted button per stored account, a button for a
 * new one and an error line. The model drives it: a change of its accounts makes rebuildRows
 * replace the rows, and a change of its error message makes showError refresh the line. Clicks go
 * back to the model, a row's with its account for signing in again, the button's to begin adding
 * one.
 */
#include "views/signin/account_chooser_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"
#include "views/common/wrapped_label.h"
#include "views/signin/signin_texts.h"

namespace varnel::app::views {

namespace {

constexpr int kRowWidth = 380;

// Plain text, so that a message containing markup characters shows them as they are.
QLabel* headerLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

// Both lines are worked out once, from a copy of the account. A row does not follow later changes:
// rebuildRows makes a new one instead.
ChooserRow::ChooserRow(const bindings::FfiAccount& account, QWidget* parent)
    : QAbstractButton(parent),
      account_(account),
      mainLine_(accountMainLine(account)),
      subtitle_(chooserSubtitle(account)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // The lines are painted, not set as button text, so assistive tools get them here. An empty main
  // line leaves the subtitle alone, without a leading comma.
  setAccessibleName(mainLine_.isEmpty() ? subtitle_ : mainLine_ + QStringLiteral(", ") + subtitle_);
  setFixedWidth(kRowWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Mirrors paintEvent: 10 above and below, 2 between the lines. With line heights of 20 and 16 that
// gives 58. The fixed size policy makes the layout keep to this height, so a changed inset must
// change in both places.
QSize ChooserRow::sizeHint() const {
  const QFontMetrics main(textFont(TextStyle::body));
  const QFontMetrics caption(textFont(TextStyle::caption));
  return {kRowWidth, 10 + main.height() + 2 + caption.height() + 10};
}

// Return and Enter are taken here; other keys go to the base class, which handles Space.
void ChooserRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void ChooserRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  QColor fill = pal.color(QPalette::Text);
  // Pressed is tested before hover, because a row held down with the mouse is usually under it
  // too.
  fill.setAlphaF(isDown() ? 0.16 : (underMouse() ? 0.12 : 0.08));
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(background, fill);
  if (hasFocus()) {
    painter.setPen(QPen(pal.color(QPalette::Highlight), 2));
    painter.drawPath(background);
  }

  // The inset matches the 10 above and below in sizeHint.
  const QRect content = rect().adjusted(12, 10, -12, -10);
  const QFont mainFont = textFont(TextStyle::body);
  const QFont captionFont = textFont(TextStyle::caption);
  const int iconSize = QFontMetrics(textFont(TextStyle::title)).height();
  const QColor tint = pal.color(QPalette::Highlight);
  painter.drawPixmap(
      content.left(), content.center().y() - iconSize / 2,
      symbolPixmap(QStringLiteral("person.crop.circle"), iconSize, tint, devicePixelRatioF()));
  const int chevron = QFontMetrics(captionFont).height();
  QColor tertiary = pal.color(QPalette::Text);
  tertiary.setAlphaF(0.3);
  painter.drawPixmap(
      content.right() - chevron, content.center().y() - chevron / 2,
      symbolPixmap(QStringLiteral("chevron.right"), chevron, tertiary, devicePixelRatioF()));

  const int textLeft = content.left() + iconSize + 10;
  // What is left between the icon and the chevron, with a gap of 10 on both sides. At width 380,
  // content runs from 12 to 367; an icon of 24 and a chevron of 16 put the text at 46 and leave it
  // 367 - 16 - 10 - 46 = 295. Longer lines are cut with an ellipsis.
  const int textWidth = content.right() - chevron - 10 - textLeft;
  const QFontMetrics mainMetrics(mainFont);
  const QFontMetrics captionMetrics(captionFont);
  painter.setFont(mainFont);
  painter.setPen(pal.color(QPalette::Text));
  painter.drawText(QRect(textLeft, content.top(), textWidth, mainMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   mainMetrics.elidedText(mainLine_, Qt::ElideRight, textWidth));
  painter.setFont(captionFont);
  painter.setPen(colors::secondary(pal));
  painter.drawText(
      QRect(textLeft, content.top() + mainMetrics.height() + 2, textWidth, captionMetrics.height()),
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      captionMetrics.elidedText(subtitle_, Qt::ElideRight, textWidth));
}

AccountChooserView::AccountChooserView(model::SessionModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // The content grows to fill the viewport, which gives the stretches at its top and bottom room
  // to centre the column. Once the column is taller than the viewport, it scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);

  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->setSpacing(18);
  layout->addStretch();

  auto* icon = new SymbolLabel(QStringLiteral("headset"), 44, QPalette::Highlight, content);
  icon->setAlignment(Qt::AlignHCenter);
  layout->addWidget(icon);
  QLabel* title = headerLabel(QStringLiteral("VARNEL Support"), content);
  QFont titleFont = textFont(TextStyle::largeTitle);
  titleFont.setBold(true);
  title->setFont(titleFont);
  layout->addWidget(title);
  QLabel* prompt = headerLabel(QStringLiteral("Zugang wählen"), content);
  QPalette promptPalette = prompt->palette();
  promptPalette.setColor(QPalette::WindowText, colors::secondary(promptPalette));
  prompt->setPalette(promptPalette);
  layout->addWidget(prompt);

  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(8);
  // Added before the first rebuildRows, which finds the parent for its rows through this layout.
  layout->addLayout(rowsLayout_);

  newAccount_ = new QPushButton(QStringLiteral("Neuer Zugang \u2026"), content);
  newAccount_->setAccessibleName(QStringLiteral("Neuer Zugang \u2026"));
  layout->addSpacing(4);
  layout->addWidget(newAccount_, 0, Qt::AlignHCenter);

  error_ = headerLabel(QString(), content);
  error_->setWordWrap(true);
  // As wide as the rows, so a long message wraps within the column.
  error_->setFixedWidth(kRowWidth);
  applyTextStyle(error_, TextStyle::callout);
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, colors::red());
  error_->setPalette(errorPalette);
  layout->addWidget(error_, 0, Qt::AlignHCenter);
  layout->addStretch();
  scroll->setWidget(content);

  connect(newAccount_, &QPushButton::clicked, &model_, &model::SessionModel::beginAddAccount);
  connect(&model_, &model::SessionModel::accountsChanged, this, &AccountChooserView::rebuildRows);
  connect(&model_, &model::SessionModel::errorMessageChanged, this, &AccountChooserView::showError);
  // The signals report later changes only, so the current accounts and error are taken over here.
  rebuildRows();
  showError();
}

void AccountChooserView::rebuildRows() {
  // Deleting a row also takes it out of the layout, so the new rows start from an empty one.
  for (ChooserRow* row : std::as_const(rows_)) delete row;
  rows_.clear();
  QWidget* previous = nullptr;
  for (const auto& account : model_.accounts()) {
    auto* row = new ChooserRow(account, rowsLayout_->parentWidget());
    // The account is captured by value: the click uses its own copy and does not depend on the
    // model's list staying as it was.
    connect(row, &ChooserRow::clicked, this, [this, account] { model_.beginReauth(account); });
    rowsLayout_->addWidget(row, 0, Qt::AlignHCenter);
    // Tab follows the order of the accounts and ends at the new-account button: with two accounts,
    // first row, second row, button. The button is older than the rows, so by creation order it
    // would come before them.
    if (previous) setTabOrder(previous, row);
    previous = row;
    rows_.append(row);
  }
  // Without accounts there is no row to chain from, and the order stays as it is.
  if (previous) setTabOrder(previous, newAccount_);
}

void AccountChooserView::showError() {
  const auto& message = model_.errorMessage();
  setWrappedText(error_, message.value_or(QString()));
  // Hidden without a message, so the line takes no room in the column.
  error_->setVisible(message.has_value());
}

}  // namespace varnel::app::views
