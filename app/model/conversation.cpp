// The open conversation: opening, sending, attachments and session actions.
#include "model/session_model_p.h"

namespace varnel::app::model {

// selectedAccountKey = accountKeyFor(session); with a client: selected, empty messages,
// getSession, messages when still selected; failure to handle() with the account key.
void SessionModel::open(const bindings::FfiSession& session) {
  Q_UNUSED(session);
}

// Trimmed text as "note" or "text"; append the returned message while still selected.
void SessionModel::send(const QString& text, bool asNote) {
  Q_UNUSED(text);
  Q_UNUSED(asNote);
}

// uploadAttachment into the open conversation; append like send.
void SessionModel::uploadAttachment(const QByteArray& data, const QString& filename) {
  Q_UNUSED(data);
  Q_UNUSED(filename);
}

// loadingAttachments around saveAttachment into env.attachmentDirectory(); yields the file.
void SessionModel::fetchAttachment(const bindings::FfiMessage& message,
                                   std::function<void(std::optional<QUrl> file)> done) {
  Q_UNUSED(message);
  if (done) done(std::nullopt);
}

void SessionModel::assign(int64_t sessionId) {
  Q_UNUSED(sessionId);  // mutate(assignToMe)
}

void SessionModel::close(int64_t sessionId) {
  Q_UNUSED(sessionId);  // mutate(closeSession)
}

void SessionModel::transfer(int64_t sessionId, int64_t agentId) {
  Q_UNUSED(sessionId);  // mutate(transfer)
  Q_UNUSED(agentId);
}

// listAgents of the resolved client; empty without a client or on failure.
void SessionModel::listAgents(std::function<void(QList<bindings::FfiAgentUser> agents)> done) {
  if (done) done({});
}

// Runs the action on the resolved client; success reloads the list and reopens the selected
// session; failure to handle().
void SessionModel::mutate(std::function<void(bindings::FfiClientProtocol&)> action) {
  Q_UNUSED(action);
}

}  // namespace varnel::app::model
