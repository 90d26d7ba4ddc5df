// Sign-in of the session model: password sign-in, two-step states, phone approval, pairing.
#include "model/session_model_p.h"

namespace varnel::app::model {

// Normalise, keep or renew the attempt id, then authLogin on a new client; success ends in
// afterAuth (no restored key), failure in anmeldungFehlgeschlagen. `busy` around the task.
void SessionModel::loginPassword(const QString& serverURL, const QString& username,
                                 const QString& password, const std::optional<QString>& code) {
  Q_UNUSED(serverURL);
  Q_UNUSED(username);
  Q_UNUSED(password);
  Q_UNUSED(code);
}

// Cancel the poller (handle stays), drop freigabe, clear the error, show the code field.
void SessionModel::codeStattHandy() {}

// Cancel and drop the poller; clear the approval flags, the attempt id and zugang.
void SessionModel::anmeldungZuruecksetzen() {}

// Parse the pairing link ("Falscher QR-Typ (erwartet vrnpair-support://…)" when it is none),
// then redeemPairing on the pool and afterAuth with a client from the outcome.
void SessionModel::redeemQR(const QString& text) {
  Q_UNUSED(text);
}

// The code field's back-to-phone button.
void SessionModel::setCodeFeld(bool shown) {
  d->set(d->codeFeld, shown, &SessionModel::codeFeldChanged);
}

std::optional<bindings::FfiQrMatrix> SessionModel::loginQr(const QString& text) const {
  return d->env.core->loginQr(text);
}

// The two-step state table; other errors go to handle() without an account key.
void SessionModel::anmeldungFehlgeschlagen(const CallError& error) {
  Q_UNUSED(error);
}

// Start the approval poller (interval loginPollIntervalMs, deadline expiresIn + 10 s, injected
// clock and timers), cancelling a running one.
void SessionModel::freigabeAbfragen(const bindings::FfiApproval& approval) {
  Q_UNUSED(approval);
}

// Drop the poller handle, reset the attempt, busy around afterAuth.
void SessionModel::freigabeErteilt(ClientPtr client, const QString& baseUrl, const QString& token) {
  Q_UNUSED(client);
  Q_UNUSED(baseUrl);
  Q_UNUSED(token);
}

}  // namespace varnel::app::model
