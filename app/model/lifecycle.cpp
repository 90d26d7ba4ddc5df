// Session model lifecycle: construction, restore, the signed-in sequence, the main-screen gate,
// error reporting and shutdown.
#include "model/error_text.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

SessionModel::SessionModel(ModelEnvironment env, QObject* parent)
    : QObject(parent), d(std::make_unique<SessionModelPrivate>(this, std::move(env))) {}

SessionModel::~SessionModel() {
  shutdown();
}

void SessionModel::shutdown() {}

void SessionModel::clearError() {
  d->set(d->errorMessage, std::optional<QString>(), &SessionModel::errorMessageChanged);
}

void SessionModel::bootstrap() {}

void SessionModel::afterAuth(ClientPtr client, const QString& baseUrl, const QString& token,
                             const std::optional<QString>& restoredKey,
                             std::function<void()> finished) {
  Q_UNUSED(client);
  Q_UNUSED(baseUrl);
  Q_UNUSED(token);
  Q_UNUSED(restoredKey);
  if (finished) finished();
}

void SessionModel::enterMain(std::function<void()> then) {
  then();
}

void SessionModel::handle(const CallError& error, const std::optional<QString>& accountKey) {
  Q_UNUSED(accountKey);
  d->set(d->errorMessage, std::optional<QString>(errorText(error)),
         &SessionModel::errorMessageChanged);
}

void SessionModel::stopLink(const QString& accountKey) {
  Q_UNUSED(accountKey);
}

}  // namespace varnel::app::model
