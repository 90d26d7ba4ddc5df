// Conversation header: texts, badge and the buttons their permissions allow.
#include "views/conversation/conversation_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/elided_label.h"
#include "views/common/focus_frame.h"
#include "views/common/mnemonic.h"
#include "views/common/status_badge.h"
#include "views/common/symbols.h"
#include "views/common/text_rules.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {
namespace {

// Finds the flags in two steps, either of which may miss: no account is resolved, or its profile
// is not in the map. Both give nullopt, which canChat() and canAssign() turn into false, so the
// buttons that depend on them stay hidden until a model signal runs refresh() again.
std::optional<bindings::FfiPermissions> permissions(const model::SessionModel& model) {
  const auto key = model.resolvedKey();
  if (!key) return std::nullopt;
  const auto found = model.meByAccount().constFind(*key);
  if (found == model.meByAccount().constEnd()) return std::nullopt;
  return found->permissions;
}

}  // namespace

bool canChat(const model::SessionModel& model) {
  const auto p = permissions(model);
  return p && p->chat;
}

bool canAssign(const model::SessionModel& model) {
  const auto p = permissions(model);
  return p && p->assign;
}

ConversationHeader::ConversationHeader(model::SessionModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      name_(new ElidedLabel(this)),
      email_(new ElidedLabel(this)),
      status_(new StatusBadge({}, this)),
      assign_(new QPushButton(escapeMnemonic(QStringLiteral("Übernehmen")), this)),
      transfer_(new QPushButton(escapeMnemonic(QStringLiteral("Übergeben")), this)),
      close_(new QPushButton(escapeMnemonic(QStringLiteral("Schließen")), this)),
      context_(new FocusFrameToolButton(this)) {
  // Name and e-mail come from the customer. QLabel's default format guesses whether a text is
  // markup, so plain text is forced to show tags as typed.
  for (QLabel* label : {name_, email_}) {
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  QFont nameFont = textFont(TextStyle::title);
  nameFont.setBold(true);
  name_->setFont(nameFont);
  email_->setFont(textFont(TextStyle::caption));
  QPalette secondary = email_->palette();
  secondary.setColor(QPalette::WindowText, colors::secondary(secondary));
  email_->setPalette(secondary);

  // The accessible names are set from the bare words, since the visible captions went through
  // escapeMnemonic().
  assign_->setAccessibleName(QStringLiteral("Übernehmen"));
  transfer_->setAccessibleName(QStringLiteral("Übergeben"));
  close_->setAccessibleName(QStringLiteral("Schließen"));
  context_->setIcon(symbolIcon(QStringLiteral("info.circle")));
  context_->setAutoRaise(true);
  context_->setAccessibleName(QStringLiteral("Kontext"));
  setHelpText(
      context_,
      QStringLiteral("Kontext: Kunde · Frühere Anfragen · KI-Assistent · relevante Artikel"));

  // The badge follows the name on its line; long names elide so the buttons always fit.
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(8);
  nameLine->addWidget(name_);
  nameLine->addWidget(status_, 0, Qt::AlignVCenter);
  nameLine->addStretch();
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addLayout(nameLine);
  texts->addWidget(email_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  // The text column takes the spare width; the buttons have no stretch and keep their own size.
  row->addLayout(texts, 1);
  row->addWidget(assign_);
  row->addWidget(transfer_);
  row->addWidget(close_);
  row->addWidget(context_);

  // Each action takes the record shown when it was clicked.
  connect(assign_, &QPushButton::clicked, this, [this] {
    // The record is read at click time, not captured here, so the id belongs to the current
    // selection. With none selected the click does nothing.
    if (const auto& s = model_.selected()) model_.assign(s->id);
  });
  connect(close_, &QPushButton::clicked, this, [this] {
    if (const auto& s = model_.selected()) model_.close(s->id);
  });
  connect(transfer_, &QPushButton::clicked, this, &ConversationHeader::transferRequested);
  connect(context_, &QToolButton::clicked, this, [this] {
    if (const auto& s = model_.selected()) {
      // The load starts before the signal goes out, as listeners of contextRequested() rely on it
      // being under way.
      model_.loadContext(s->id);
      Q_EMIT contextRequested();
    }
  });

  // The first signal changes the record, the other two the permissions. One loop can hold them
  // because the three member pointers share a type. Connecting reports no current state, hence the
  // direct refresh() below.
  for (auto signal :
       {&model::SessionModel::selectedChanged, &model::SessionModel::meByAccountChanged,
        &model::SessionModel::resolvedKeyChanged})
    connect(&model_, signal, this, &ConversationHeader::refresh);
  refresh();
}

// Recomputes each part from the model and keeps nothing between calls, so it may run at any time
// and in any order of signals. Without a record the name shows a dash, and the e-mail, badge and
// buttons are hidden.
void ConversationHeader::refresh() {
  const auto& session = model_.selected();
  const bool chat = canChat(model_);
  const bool assign = canAssign(model_);
  name_->setFullText(session ? oneLine(session->displayName) : QStringLiteral("—"));
  // A record may lack an e-mail; the line is then hidden and its text emptied, so the previous
  // customer's address does not linger.
  email_->setVisible(session && session->customerEmail.has_value());
  email_->setFullText(session ? session->customerEmail.value_or(QString()) : QString());
  const QString status = session ? session->status : QString();
  status_->setVisible(session.has_value());
  status_->setStatus(status);
  // Taking over is offered for the states "queue" and "bot" alone. An agent with assign but not
  // chat sees this button on a queued session, yet not the close button.
  assign_->setVisible(assign && session &&
                      (status == QLatin1String("queue") || status == QLatin1String("bot")));
  transfer_->setVisible(assign && session);
  // The session test is needed here: without a record the status is a null string, which also
  // differs from "closed".
  close_->setVisible(chat && session && status != QLatin1String("closed"));
  context_->setVisible(session.has_value());
}

}  // namespace varnel::app::views
