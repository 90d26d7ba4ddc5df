// Settings view: the column of group boxes and what each box follows in the model.
#include "views/settings/settings_view.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/focus_frame.h"
#include "views/common/mnemonic.h"
#include "views/common/segmented_control.h"
#include "views/common/symbols.h"
#include "views/common/tab_chain.h"
#include "views/common/text_styles.h"
#include "views/settings/account_rows.h"
#include "views/settings/settings_rules.h"
#include "views/settings/start_box.h"

namespace varnel::app::views {
namespace {

// Wrapping matters here: the view has no horizontal scroll bar, so a long name or caption has to
// break within the column.
QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QPushButton* managementButton(const QString& symbol, const QString& text, QWidget* parent) {
  auto* button = new FocusFramePushButton(symbolIcon(symbol), text, parent);
  button->setAccessibleName(text);
  button->setFlat(true);
  button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; }"));
  return button;
}

}  // namespace

// The boxes are built before any signal is connected or update method called, because updateStatus
// and updateProfile use the widgets without null checks. The order of the addWidget calls is the
// order on screen. The model is held by reference and must outlive the view.
SettingsView::SettingsView(model::SessionModel& model, platform::LoginItem& loginItem,
                           ManagementOpener openManagement, QWidget* parent)
    : QScrollArea(parent), model_(model), openManagement_(std::move(openManagement)) {
  setAccessibleName(QStringLiteral("Einstellungen"));
  // The column follows the viewport's width, up to its maximum of 560, instead of keeping its size
  // hint.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A permanent bar keeps the viewport's width constant when boxes appear or vanish, so the texts
  // don't rewrap.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* column = new QWidget(this);
  column->setMaximumWidth(560);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);
  // The build methods create their boxes under the view; adding them to this layout makes them
  // children of the column, so they scroll with it.
  layout->addWidget(buildStatusBox());
  startBox_ = new StartBox(loginItem, column);
  layout->addWidget(startBox_);
  accountsBox_ = new AccountsBox(model_, column);
  layout->addWidget(accountsBox_);
  layout->addWidget(buildProfileBox());
  layout->addWidget(buildManagementBox());
  layout->addStretch(1);
  // The scroll area takes ownership. The column already has its layout at this point, which
  // QScrollArea needs to size and show it properly.
  setWidget(column);

  // Status and scope caption depend on these three values: the shown status, the number of
  // connected accounts and the scope's label.
  connect(&model_, &model::SessionModel::agentStatusChanged, this, &SettingsView::updateStatus);
  connect(&model_, &model::SessionModel::connectedAccountsChanged, this,
          &SettingsView::updateStatus);
  connect(&model_, &model::SessionModel::scopeLabelChanged, this, &SettingsView::updateStatus);
  connect(&model_, &model::SessionModel::meChanged, this, &SettingsView::updateProfile);
  // The title names the account only from two stored accounts on, so a change of their number
  // matters as well as a change of the profile.
  connect(&model_, &model::SessionModel::accountsChanged, this, &SettingsView::updateProfile);
  connect(&model_, &model::SessionModel::resolvedAccountLabelChanged, this,
          &SettingsView::updateProfile);
  // Signals only announce changes; these calls show what the model holds already.
  updateStatus();
  updateProfile();
  // Account rows come and go after the rest: Tab keeps to the screen order regardless.
  keepTabChainInScreenOrder(this);
}

QWidget* SettingsView::buildStatusBox() {
  auto* box = new QGroupBox(QStringLiteral("Status"), this);
  presence_ = new SegmentedControl(box);
  presence_->setAccessibleName(QStringLiteral("Verfügbarkeit"));
  QList<SegmentedControl::Segment> segments;
  // The code is the segment's value and the label its text, so chosen and setValue both work with
  // codes, never with the German labels.
  for (const QString& code : statusCodes()) {
    segments.append({code, statusLabel(code), {}, {}});
  }
  presence_->setSegments(segments);
  // A segment other than the shown value sets every connected account of the display scope.
  connect(presence_, &SegmentedControl::chosen, this, [this](const QString& code) {
    if (code != model_.agentStatus()) model_.setStatus(code, std::nullopt);
  });
  scopeCaption_ = plainLabel(box);
  applyTextStyle(scopeCaption_, TextStyle::caption);
  setSecondaryText(scopeCaption_);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  layout->addWidget(presence_, 0, Qt::AlignLeft);
  layout->addWidget(scopeCaption_);
  return box;
}

QGroupBox* SettingsView::buildProfileBox() {
  // Created without a title; updateProfile sets it, as it depends on the accounts.
  profileBox_ = new QGroupBox(this);
  profileName_ = plainLabel(profileBox_);
  applyTextStyle(profileName_, TextStyle::headline);
  profileEmail_ = plainLabel(profileBox_);
  setSecondaryText(profileEmail_);
  auto* divider = new QFrame(profileBox_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  auto* layout = new QVBoxLayout(profileBox_);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  layout->addWidget(profileName_);
  layout->addWidget(profileEmail_);
  layout->addWidget(divider);
  // The order is tied to the granted array in updateProfile: icon i shows permission i. A new
  // entry needs a matching one there at the same position, or the icons show the wrong permission
  // or the array is read past its end.
  const QStringList labels = {QStringLiteral("Antworten (chat)"),
                              QStringLiteral("Zuweisen (assign)"), QStringLiteral("Verwalten"),
                              QStringLiteral("Wissensdatenbank")};
  for (const QString& text : labels) {
    auto* icon = new QLabel(profileBox_);
    // Matches the 16 px symbols set later and reserves their space while the label is still empty.
    icon->setFixedSize(16, 16);
    auto* label = new QLabel(text, profileBox_);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, TextStyle::callout);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(label, 1);
    layout->addLayout(row);
    permissionIcons_.append(icon);
  }
  return profileBox_;
}

QGroupBox* SettingsView::buildManagementBox() {
  managementBox_ = new QGroupBox(QStringLiteral("Verwaltung"), this);
  cannedButton_ = managementButton(QStringLiteral("text.bubble"), QStringLiteral("Textbausteine"),
                                   managementBox_);
  departmentsButton_ =
      managementButton(QStringLiteral("person.2"), QStringLiteral("Abteilungen"), managementBox_);
  connect(cannedButton_, &QPushButton::clicked, this,
          [this] { openManagement(Management::canned); });
  connect(departmentsButton_, &QPushButton::clicked, this,
          [this] { openManagement(Management::departments); });
  auto* layout = new QVBoxLayout(managementBox_);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(8);
  layout->addWidget(cannedButton_, 0, Qt::AlignLeft);
  layout->addWidget(departmentsButton_, 0, Qt::AlignLeft);
  return managementBox_;
}

// Follows the model in one direction: the control is set to the model's value, whatever was chosen
// on it last.
void SettingsView::updateStatus() {
  presence_->setValue(model_.agentStatus());
  const auto caption =
      scopeCaptionText(int(model_.connectedAccounts().size()), model_.scopeLabel());
  scopeCaption_->setText(caption.value_or(QString()));
  // Hiding the empty caption also removes its line and spacing from the layout.
  scopeCaption_->setVisible(caption.has_value());
}

// Safe to call at any time once the boxes exist; with no profile it only hides both boxes and
// keeps their old content unseen.
void SettingsView::updateProfile() {
  const auto me = model_.me();
  profileBox_->setVisible(me.has_value());
  // Both visibilities are set before the early return, so losing the profile hides the management
  // box too. With a profile, that box still needs the manageChat permission.
  managementBox_->setVisible(me && me->permissions.manageChat);
  if (!me) return;
  // A group box title takes '&' as a mnemonic.
  profileBox_->setTitle(
      escapeMnemonic(profileTitle(int(model_.accounts().size()), model_.resolvedAccountLabel())));
  // Falls back to the user's name when no display name is given.
  profileName_->setText(me->user.displayName.value_or(me->user.name));
  profileEmail_->setText(me->user.email.value_or(QString()));
  profileEmail_->setVisible(me->user.email.has_value());
  const auto& p = me->permissions;
  // Same order as the labels in buildProfileBox: chat, assign, manageChat, kbView.
  const bool granted[] = {p.chat, p.assign, p.manageChat, p.kbView};
  for (int i = 0; i < permissionIcons_.size(); ++i) {
    QLabel* icon = permissionIcons_.at(i);
    icon->setProperty("granted", granted[i]);
    // The icon is a bare picture, so its meaning is given to assistive tools in words.
    icon->setAccessibleName(granted[i] ? QStringLiteral("erteilt")
                                       : QStringLiteral("nicht erteilt"));
    icon->setPixmap(granted[i] ? checkedCircle(16, colors::green(), Qt::white, devicePixelRatioF())
                               : symbolPixmap(QStringLiteral("xmark.circle"), 16,
                                              colors::secondary(palette()), devicePixelRatioF()));
  }
}

void SettingsView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // Each opening, not the window system's own re-shows (un-minimising).
  if (!event->spontaneous()) model_.refreshNotificationPermission();
}

// Opens one management dialog at a time: while one is visible, further clicks do nothing, and a
// dialog that has been closed doesn't block the next. Without an opener the buttons have no
// effect.
void SettingsView::openManagement(Management which) {
  if ((dialog_ && dialog_->isVisible()) || !openManagement_) return;
  dialog_ = openManagement_(which, this);
  // The opener may return no dialog. open() shows it window-modal and returns at once, so the
  // click handler doesn't wait for it to close.
  if (dialog_) dialog_->open();
}

}  // namespace varnel::app::views
