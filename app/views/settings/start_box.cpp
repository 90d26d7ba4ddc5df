// Start box: the login item's switch, the minimised option and their caption.
#include "views/settings/start_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/login_item.h"
#include "views/common/colors.h"
#include "views/common/text_styles.h"
#include "views/settings/settings_rules.h"

namespace varnel::app::views {

StartBox::StartBox(platform::LoginItem& loginItem, QWidget* parent)
    : QGroupBox(QStringLiteral("Start"), parent),
      loginItem_(loginItem),
      login_(new QCheckBox(QStringLiteral("Mit dem System starten"), this)),
      minimized_(new QCheckBox(QStringLiteral("Dabei minimiert starten"), this)),
      caption_(new QLabel(this)) {
  login_->setAccessibleName(login_->text());
  minimized_->setAccessibleName(minimized_->text());
  caption_->setTextFormat(Qt::PlainText);
  caption_->setWordWrap(true);
  applyTextStyle(caption_, TextStyle::caption);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  layout->addWidget(login_);
  layout->addWidget(minimized_);
  layout->addWidget(caption_);

  // On the change itself, whoever made it: a click, Space, or an assistive tool's toggle.
  connect(login_, &QCheckBox::toggled, this, &StartBox::loginToggled);
  connect(minimized_, &QCheckBox::toggled, this, &StartBox::minimizedToggled);
  reread();
}

// The login item is changed first and then read back: if set(true) fails and isEnabled() still
// says false, the tick just made disappears again. failed_ is not reset here, even when a later
// set succeeds.
void StartBox::loginToggled(bool on) {
  if (!loginItem_.set(on)) failed_ = true;
  ++rebuilds_;
  reread();
}

void StartBox::minimizedToggled(bool on) {
  loginItem_.setStartsMinimized(on);
  ++rebuilds_;
  reread();
}

// isEnabled() is read once and used twice, so the minimised option is greyed out exactly while the
// login switch is shown off.
void StartBox::reread() {
  const bool enabled = loginItem_.isEnabled();
  {
    // setChecked emits toggled on a change; without the blockers reread would run loginToggled or
    // minimizedToggled again and write the value just read back into the login item. They end with
    // this block.
    const QSignalBlocker blockLogin(login_);
    const QSignalBlocker blockMinimized(minimized_);
    login_->setChecked(enabled);
    minimized_->setChecked(loginItem_.startsMinimized());
    minimized_->setEnabled(enabled);
  }
  const auto caption = startCaption(loginItem_.isBlockedByUser(), failed_);
  caption_->setText(startCaptionText(caption));
  // Starts from the box's palette, not the caption's, so the secondary colour is not derived from
  // a red left by an earlier call.
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText,
                   caption == StartCaption::failed ? colors::red() : colors::secondary(palette));
  caption_->setPalette(palette);
  caption_->setVisible(caption != StartCaption::none);
}

}  // namespace varnel::app::views
