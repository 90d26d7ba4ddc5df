// Account rows of the settings view.
#include "views/settings/account_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/focus_frame.h"
#include "views/common/mnemonic.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"
#include "views/settings/settings_rules.h"

namespace varnel::app::views {
namespace {

QFrame* makeDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The pixmap has device pixels, the drawing logical ones: at a ratio of 1.5 it is 12 by 12 pixels,
// while the circle is still drawn as 8 by 8. The ratio must be set before the painter is opened
// for this to hold.
QPixmap dotPixmap(const QColor& color, qreal dpr) {
  QPixmap pixmap(QSize(8, 8) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap has undefined content; without the fill the corners around the circle could show
  // garbage.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(0, 0, 8, 8));
  return pixmap;
}

// Sets both text roles, so the helper works for labels (WindowText) and buttons (ButtonText)
// alike.
void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colors::secondary(palette));
  palette.setColor(QPalette::ButtonText, colors::secondary(palette));
  widget->setPalette(palette);
}

// A key without an entry gives nullopt, which the settings rules read as neither connected nor
// polled. The state is returned as a copy, so it stays valid when the model's map changes.
std::optional<model::LinkState> linkStateOf(const model::SessionModel& model, const QString& key) {
  const auto& states = model.linkStates();
  const auto it = states.constFind(key);
  if (it == states.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace

// Builds every widget once and leaves it without account data; showAccount must follow before the
// row is of use, since account_ is still empty and the optional parts haven't been shown or hidden
// yet. The model is held by reference and has to outlive the row.
AccountRow::AccountRow(model::SessionModel& model, const QString& key, QWidget* parent)
    : QWidget(parent),
      model_(model),
      key_(key),
      dot_(new QLabel(this)),
      label_(new QLabel(this)),
      userName_(new QLabel(this)),
      pollingNote_(new QWidget(this)),
      reauth_(new FocusFramePushButton(this)),
      logout_(new FocusFramePushButton(QStringLiteral("Abmelden"), this)),
      divider_(makeDivider(this)) {
  dot_->setFixedSize(8, 8);
  // Labels detect rich text by default; plain format shows a label or user name containing markup
  // characters as it is.
  label_->setTextFormat(Qt::PlainText);
  userName_->setTextFormat(Qt::PlainText);
  applyTextStyle(userName_, TextStyle::caption);
  setSecondary(userName_);

  auto* bell = new QLabel(pollingNote_);
  bell->setPixmap(symbolPixmap(QStringLiteral("bell.slash"), 12, colors::secondary(palette()),
                               devicePixelRatioF()));
  auto* note = new QLabel(
      QStringLiteral("Dieser Server bietet keine Benachrichtigungen — neue Chats erscheinen im "
                     "Abfrage-Takt, solange das Fenster offen ist."),
      pollingNote_);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  applyTextStyle(note, TextStyle::caption);
  setSecondary(note);
  auto* noteLayout = new QHBoxLayout(pollingNote_);
  noteLayout->setContentsMargins(0, 1, 0, 0);
  noteLayout->setSpacing(4);
  // Top alignment keeps the bell beside the first line when the note wraps.
  noteLayout->addWidget(bell, 0, Qt::AlignTop);
  noteLayout->addWidget(note, 1);

  reauth_->setText(QStringLiteral("nicht angemeldet — erneut anmelden"));
  reauth_->setAccessibleName(reauth_->text());
  reauth_->setIcon(symbolIcon(QStringLiteral("exclamationmark.triangle"), colors::orange()));
  reauth_->setFlat(true);
  reauth_->setCursor(Qt::PointingHandCursor);
  reauth_->setFont(textFont(TextStyle::caption));
  reauth_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 1px 4px; }"));
  // Passes the record kept by the latest showAccount, read at the time of the click, so the
  // sign-in form starts from current data. The signal comes after the model call, when the form
  // has already been requested.
  connect(reauth_, &QPushButton::clicked, this, [this] {
    model_.beginReauth(account_);
    Q_EMIT signInOpened();
  });

  logout_->setAccessibleName(logout_->text());
  logout_->setFlat(true);
  QPalette destructive = logout_->palette();
  destructive.setColor(QPalette::ButtonText, colors::red());
  logout_->setPalette(destructive);
  // logout removes the account (and this row) at once: the row leaves by deleteLater.
  connect(logout_, &QPushButton::clicked, this, [this] { model_.logout(key_); });

  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  nameLine->addWidget(dot_, 0, Qt::AlignVCenter);
  nameLine->addWidget(label_, 1);
  auto* userLine = new QHBoxLayout;
  // 14 is the dot's width of 8 plus the spacing of 6, which puts the user name flush under the
  // label.
  userLine->setContentsMargins(14, 0, 0, 0);
  userLine->addWidget(userName_);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addLayout(nameLine);
  column->addLayout(userLine);
  column->addWidget(pollingNote_);
  column->addWidget(reauth_, 0, Qt::AlignLeft);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 2, 0, 2);
  row->addLayout(column, 1);
  row->addSpacing(12);
  row->addWidget(logout_, 0, Qt::AlignTop);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(6);
  outer->addLayout(row);
  outer->addWidget(divider_);
}

// Safe to call repeatedly: each call sets every changing part again, including visibility, so
// nothing from an earlier state is left over. The account passed must be the one with key_,
// because link state and token are looked up by key_, not by the record.
void AccountRow::showAccount(const bindings::FfiAccount& account, bool dividerBelow) {
  account_ = account;
  // Two accounts of one server share their label and their buttons' texts: the row says whose
  // buttons it holds.
  setAccessibleName(model::SessionModel::accountTitle(account));
  // With no known link state the dot is grey, reads "nicht verbunden", and the polling note stays
  // hidden.
  const auto state = linkStateOf(model_, key_);
  dotLit_ = connectionDotLit(state);
  QColor dot = colors::secondary(palette());
  dot.setAlphaF(0.4);
  dot_->setPixmap(dotPixmap(dotLit_ ? colors::green() : dot, devicePixelRatioF()));
  dot_->setAccessibleName(dotLit_ ? QStringLiteral("verbunden")
                                  : QStringLiteral("nicht verbunden"));
  label_->setText(account.label);
  // A missing and an empty user name are treated the same: the line is hidden.
  const QString user = account.userName.value_or(QString());
  userName_->setText(user);
  userName_->setVisible(!user.isEmpty());
  pollingNote_->setVisible(showsPollingNote(state));
  // Depends on the stored token alone, not on the link state: an account with a token shows no
  // sign-in link even while its dot is grey.
  reauth_->setVisible(!model_.tokenKeys().contains(key_));
  setHelpText(logout_, logoutHelp(account.label));
  divider_->setVisible(dividerBelow);
}

AccountsBox::AccountsBox(model::SessionModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Konten"), parent),
      model_(model),
      rowsLayout_(new QVBoxLayout),
      add_(new FocusFramePushButton(QStringLiteral("Konto hinzufügen"), this)) {
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(6);
  add_->setAccessibleName(add_->text());
  add_->setIcon(symbolIcon(QStringLiteral("plus.circle")));
  add_->setFlat(true);
  add_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; }"));
  connect(add_, &QPushButton::clicked, this, [this] {
    model_.beginAddAccount();
    Q_EMIT signInOpened();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  // The rows have a layout of their own, so a row's index there equals its account's index; the
  // divider and the add button below don't count.
  layout->addLayout(rowsLayout_);
  layout->addWidget(makeDivider(this));
  layout->addWidget(add_, 0, Qt::AlignLeft);

  connect(&model_, &model::SessionModel::accountsChanged, this, &AccountsBox::sync);
  connect(&model_, &model::SessionModel::linkStatesChanged, this, &AccountsBox::sync);
  connect(&model_, &model::SessionModel::tokenKeysChanged, this, &AccountsBox::sync);
  // The signals only report later changes; this call creates the rows for accounts that already
  // exist.
  sync();
}

// Skips entries whose row has been destroyed in the meantime; their QPointer is null.
QList<AccountRow*> AccountsBox::rows() const {
  QList<AccountRow*> out;
  for (const auto& row : rows_) {
    if (row) out.append(row);
  }
  return out;
}

// Gives nullptr when no live row has the key.
AccountRow* AccountsBox::row(const QString& key) const {
  for (const auto& row : rows_) {
    if (row && row->key() == key) return row;
  }
  return nullptr;
}

// Runs in two passes: first rows without an account are dropped, then the accounts are walked in
// order, reusing or creating a row for each. With rows A, B, C and accounts C, A, row B leaves, C
// moves from index 1 to 0, and A is then already at 1.
void AccountsBox::sync() {
  const auto& accounts = model_.accounts();
  QList<QPointer<AccountRow>> kept;
  for (const auto& row : rows_) {
    if (!row) continue;
    const bool stays = std::any_of(accounts.begin(), accounts.end(),
                                   [&](const auto& a) { return a.key == row->key(); });
    if (stays) {
      kept.append(row);
    } else {
      // Never deleted here: this may run inside the row's own click handler.
      rowsLayout_->removeWidget(row);
      // The row lives on until control returns to the event loop; hidden, it isn't drawn over its
      // neighbours after leaving the layout.
      row->hide();
      row->deleteLater();
    }
  }
  QList<QPointer<AccountRow>> ordered;
  for (int i = 0; i < accounts.size(); ++i) {
    const auto& account = accounts.at(i);
    AccountRow* row = nullptr;
    // Entries in kept were checked for null above and deletion is deferred, so they can be
    // dereferenced here.
    for (const auto& candidate : kept) {
      if (candidate->key() == account.key) row = candidate;
    }
    if (row == nullptr) {
      row = new AccountRow(model_, account.key, this);
      connect(row, &AccountRow::signInOpened, this, &AccountsBox::signInOpened);
    }
    // Kept rows are refreshed too: a changed link state or token leaves the account list as it
    // was, yet alters what the row shows, and a new last account changes the divider of the one
    // before.
    row->showAccount(account, dividerBelow(account.key, accounts));
    // Slots before i already hold their final rows. A new row has index -1 and so is always
    // inserted; a row already in place isn't touched, which avoids needless relayout.
    if (rowsLayout_->indexOf(row) != i) {
      rowsLayout_->removeWidget(row);
      rowsLayout_->insertWidget(i, row);
    }
    // A child created under a parent that is already visible starts hidden.
    row->setVisible(true);
    ordered.append(row);
  }
  // Replaces the old list as a whole, which also drops null entries and removed rows and brings
  // the rest into account order.
  rows_ = ordered;
}

}  // namespace varnel::app::views
