// Conversation view: assembling the parts and following the permissions.
#include "views/conversation/conversation_view.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/text_styles.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_header.h"
#include "views/conversation/failed_upload_strip.h"
#include "views/conversation/message_list_view.h"
#include "views/conversation/transfer_picker.h"

namespace varnel::app::views {
namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

// The children are created in the order the members are declared, whatever the order written in
// this list. That order also sets the default Tab order, so moving a member in the header moves
// its stop.
ConversationView::ConversationView(model::SessionModel& model, ConversationDrafts& drafts,
                                   QWidget* parent)
    : QWidget(parent),
      model_(model),
      header_(new ConversationHeader(model, this)),
      messages_(new MessageListView(model, this)),
      failedUploads_(new FailedUploadStrip(model, this)),
      composer_(new ComposerBar(model, drafts, this, this)),
      readOnly_(
          new QLabel(QStringLiteral("Nur-Lese-Zugriff — keine Antwort-Berechtigung."), this)) {
  setAccessibleName(QStringLiteral("Konversation"));
  readOnly_->setTextFormat(Qt::PlainText);
  readOnly_->setFont(textFont(TextStyle::callout));
  readOnly_->setContentsMargins(12, 12, 12, 12);
  readOnly_->setWordWrap(true);
  QPalette secondary = readOnly_->palette();
  secondary.setColor(QPalette::WindowText, colors::secondary(secondary));
  readOnly_->setPalette(secondary);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(divider(this));
  // The message list alone has a stretch factor, so it takes the spare height while the other
  // parts keep what they ask for.
  layout->addWidget(messages_, 1);
  layout->addWidget(failedUploads_);
  layout->addWidget(divider(this));
  // Composer and notice both sit at the bottom for good; updateComposer() shows one and hides the
  // other, and a hidden widget takes no room in the layout.
  layout->addWidget(composer_);
  layout->addWidget(readOnly_);

  connect(header_, &ConversationHeader::transferRequested, this,
          &ConversationView::openTransferPicker);
  connect(header_, &ConversationHeader::contextRequested, this,
          &ConversationView::contextRequested);
  // canChat() depends on the resolved key and the profiles, so both signals must lead here. The
  // call after the loop sets the first state, before any signal arrives.
  for (auto signal :
       {&model::SessionModel::selectedChanged, &model::SessionModel::meByAccountChanged,
        &model::SessionModel::resolvedKeyChanged})
    connect(&model_, signal, this, &ConversationView::updateComposer);
  updateComposer();
}

// Hides the composer instead of deleting it, so a permission that goes and returns finds the same
// widget.
void ConversationView::updateComposer() {
  const bool chat = canChat(model_);
  composer_->setVisible(chat);
  readOnly_->setVisible(!chat);
}

void ConversationView::openTransferPicker() {
  const auto& session = model_.selected();
  // A second request while a picker exists is ignored. The QPointer turns null when the picker is
  // destroyed, which lets the next request make a new one.
  if (!session || transfer_) return;
  // The picker is given the account key and session id as they are at this moment.
  transfer_ = new TransferPicker(model_, model_.selectedAccountKey(), session->id, this);
  transfer_->open();
}

}  // namespace varnel::app::views
