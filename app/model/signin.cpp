// Sign-in of the session model: password sign-in, two-step states, phone approval, pairing.
#include <QSysInfo>

#include "bindings/errors.h"
#include "common/main_thread.h"
#include "model/approval_poller.h"
#include "model/error_text.h"
#include "model/session_model_p.h"
#include "model/signin_rules.h"

namespace varnel::app::model {

namespace {

using bindings::FfiApiError;
using bindings::FfiTwoFactorState;

const QString kWrongQrType = QStringLiteral("Falscher QR-Typ (erwartet vrnpair-support://\u2026)");

// The name this device signs in under, read anew for every call.
QString deviceNameOf(const ModelEnvironment& env) {
  VARNEL_ASSERT_MAIN_THREAD();
  // An unset callback and an empty answer from it both end at the host name.
  QString name = env.deviceName ? env.deviceName() : QString();
  if (name.isEmpty()) name = QSysInfo::machineHostName();
  return name;
}

}  // namespace

// While a sign-in or pairing runs, a second submission (Return pressed again)
// starts nothing: it would run two sign-ins and store two tokens.
void SessionModel::loginPassword(const QString& serverURL, const QString& username,
                                 const QString& password, const std::optional<QString>& code) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown || d->busy) return;
  const QString server = d->env.core->normalizeBaseUrl(serverURL);
  // Other credentials end the old attempt, while the same three keep its id. Password first, then
  // the code: the second call finds equal values, skips the reset and sends the first call's id
  // again.
  if (d->zugang && (d->zugang->server != server || d->zugang->username != username ||
                    d->zugang->password != password)) {
    d->anmeldeVersuch.reset();
  }
  if (!d->anmeldeVersuch) d->anmeldeVersuch = d->env.core->loginAttemptNew();
  // Kept after the request has gone out, because freigabeErneuern and the approval poller sign in
  // again from it.
  d->zugang = Zugang{server, username, password};
  // A code of blanks alone becomes no code, so the request goes out as a plain password sign-in.
  const std::optional<QString> sentCode = code ? trimmedCode(*code) : std::nullopt;

  d->set(d->busy, true, &SessionModel::busyChanged);
  d->set(d->errorMessage, std::optional<QString>(), &SessionModel::errorMessageChanged);

  const ClientPtr client = d->env.core->makeClient(server);
  // Read here and not in the closure: deviceNameOf asserts the main thread, and the closure works
  // on copies without touching the model.
  const QString device = deviceNameOf(d->env);
  const QString platform = d->platform;
  const QString attempt = *d->anmeldeVersuch;
  d->bg(
      [client, username, password, device, platform, sentCode, attempt] {
        return client->authLogin(username, password, device, platform, sentCode, attempt);
      },
      [this, client, server](Outcome<bindings::FfiAuth> auth) {
        if (!auth) {
          // May start an approval poller. That runs on with busy false, so a code can still be
          // submitted or the approval renewed while it waits.
          anmeldungFehlgeschlagen(auth.error());
          d->set(d->busy, false, &SessionModel::busyChanged);
          return;
        }
        // Also cancels a poller still waiting for the phone: when the code wins, a later approval
        // must not sign in a second time.
        anmeldungZuruecksetzen();
        // busy falls in the callback and not here, which keeps further submissions out until
        // afterAuth calls it.
        afterAuth(client, server, auth.value().token, std::nullopt,
                  [this] { d->set(d->busy, false, &SessionModel::busyChanged); });
      });
}

// The attempt's credentials and id stay, so a code sent next joins the same attempt.
void SessionModel::codeStattHandy() {
  VARNEL_ASSERT_MAIN_THREAD();
  // The pointer stays and only its flag is raised; the poller's current() check then fails, so a
  // late approval changes nothing.
  if (d->freigabeTask) d->freigabeTask->store(true);
  d->set(d->freigabe, std::optional<bindings::FfiApproval>(), &SessionModel::freigabeChanged);
  d->set(d->freigabeAbgelaufen, false, &SessionModel::freigabeAbgelaufenChanged);
  d->set(d->errorMessage, std::optional<QString>(), &SessionModel::errorMessageChanged);
  d->set(d->codeFeld, true, &SessionModel::codeFeldChanged);
}

// Leaves busy, errorMessage and codeAbsagen alone.
void SessionModel::anmeldungZuruecksetzen() {
  VARNEL_ASSERT_MAIN_THREAD();
  // Raise the flag before letting go of it. Without the pointer the answers would be ignored too,
  // but the poller's own cancelled flag would stay false.
  if (d->freigabeTask) d->freigabeTask->store(true);
  d->freigabeTask.reset();
  d->set(d->freigabe, std::optional<bindings::FfiApproval>(), &SessionModel::freigabeChanged);
  d->set(d->freigabeAbgelaufen, false, &SessionModel::freigabeAbgelaufenChanged);
  d->set(d->freigabeBestaetigt, false, &SessionModel::freigabeBestaetigtChanged);
  d->set(d->handyMoeglich, false, &SessionModel::handyMoeglichChanged);
  d->set(d->codeFeld, false, &SessionModel::codeFeldChanged);
  // The next loginPassword makes a new id, and freigabeErneuern has nothing to renew until then.
  d->anmeldeVersuch.reset();
  d->zugang.reset();
}

// A text that is no pairing link gets its message even while a request runs; a
// link starts no second request then.
void SessionModel::redeemQR(const QString& text) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->shutDown) return;
  const std::optional<bindings::FfiPairingUri> link = d->env.core->parsePairingUri(text);
  if (!link) {
    d->set(d->errorMessage, std::optional<QString>(kWrongQrType),
           &SessionModel::errorMessageChanged);
    return;
  }
  if (d->busy) return;
  d->set(d->busy, true, &SessionModel::busyChanged);
  d->set(d->errorMessage, std::optional<QString>(), &SessionModel::errorMessageChanged);

  CoreServices* core = d->env.core;
  const QString device = deviceNameOf(d->env);
  const QString platform = d->platform;
  const bindings::FfiPairingUri pairing = *link;
  d->bg(
      [core, pairing, device, platform] {
        return core->redeemPairing(pairing.host, pairing.pairingId, pairing.serverPublicKey, device,
                                   platform);
      },
      [this](Outcome<bindings::FfiPairOutcome> outcome) {
        const auto idle = [this] { d->set(d->busy, false, &SessionModel::busyChanged); };
        if (!outcome) {
          // No account key: a refused pairing never signs out an account already signed in.
          handle(outcome.error());
          return idle();
        }
        const bindings::FfiPairOutcome& paired = outcome.value();
        ClientPtr client = d->env.core->makeClientWithToken(paired.baseUrl, paired.token);
        afterAuth(client, paired.baseUrl, paired.token, std::nullopt, idle);
      });
}

void SessionModel::setCodeFeld(bool shown) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->set(d->codeFeld, shown, &SessionModel::codeFeldChanged);
}

// Without stored credentials, or while a request runs, nothing happens.
void SessionModel::freigabeErneuern() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!d->zugang || d->busy) return;
  // Cancelled before the new request, so that an approval from the old poller cannot land while it
  // runs.
  if (d->freigabeTask) d->freigabeTask->store(true);
  // A copy, because loginPassword takes references and replaces d->zugang while it still uses
  // them. Matching credentials keep the attempt id, so the renewed request belongs to the same
  // attempt.
  const Zugang zugang = *d->zugang;
  loginPassword(zugang.server, zugang.username, zugang.password, std::nullopt);
}

// Hides the code field, then renews as freigabeErneuern; nothing while busy.
void SessionModel::zurueckZumHandy() {
  VARNEL_ASSERT_MAIN_THREAD();
  // Checked here too: freigabeErneuern would refuse while busy, but the code field would already
  // be hidden with no new approval on its way.
  if (d->busy) return;
  d->set(d->codeFeld, false, &SessionModel::codeFeldChanged);
  freigabeErneuern();
}

QSettings& SessionModel::settings() const {
  VARNEL_ASSERT_MAIN_THREAD();
  return *d->env.settings;
}

// Local core call.
std::optional<bindings::FfiQrMatrix> SessionModel::loginQr(const QString& text) const {
  VARNEL_ASSERT_MAIN_THREAD();
  return d->env.core->loginQr(text);
}

// Two-step states by the reaction table; other errors go to handle() without an
// account key, so a refused new sign-in never signs out an account already signed in.
void SessionModel::anmeldungFehlgeschlagen(const CallError& error) {
  VARNEL_ASSERT_MAIN_THREAD();
  const FfiApiError* api = apiError(error);
  // A TwoFactor error without a state has no row in the table, so it takes the general way as
  // well.
  if (api == nullptr || api->kind() != FfiApiError::Kind::TwoFactor || !api->state()) {
    handle(error);
    return;
  }
  const auto message = [this, &error] {
    d->set(d->errorMessage, std::optional<QString>(shownErrorText(error)),
           &SessionModel::errorMessageChanged);
  };
  const auto setFreigabe = [this](std::optional<bindings::FfiApproval> approval) {
    d->set(d->freigabe, std::move(approval), &SessionModel::freigabeChanged);
  };
  const auto setCode = [this](bool shown) {
    d->set(d->codeFeld, shown, &SessionModel::codeFeldChanged);
  };
  const FfiTwoFactorState& state = *api->state();
  switch (state.kind()) {
    case FfiTwoFactorState::Kind::required:
      setFreigabe(std::nullopt);
      setCode(true);
      message();
      break;
    case FfiTwoFactorState::Kind::approvalRequired: {
      const bindings::FfiApproval approval =
          std::get<FfiTwoFactorState::ApprovalRequired>(state.value).approval;
      // Stays true after a switch to the code field or an expiry; anmeldungZuruecksetzen lowers
      // it.
      d->set(d->handyMoeglich, true, &SessionModel::handyMoeglichChanged);
      setCode(false);
      d->set(d->freigabeAbgelaufen, false, &SessionModel::freigabeAbgelaufenChanged);
      setFreigabe(approval);
      freigabeAbfragen(approval);
      break;
    }
    case FfiTwoFactorState::Kind::invalid:
      setFreigabe(std::nullopt);
      setCode(true);
      // A count and not a flag: two refused codes in a row give 1 and then 2, a new value each
      // time, while the code field simply stays shown.
      d->set(d->codeAbsagen, d->codeAbsagen + 1, &SessionModel::codeAbsagenChanged);
      message();
      break;
    case FfiTwoFactorState::Kind::notSetUp:
    case FfiTwoFactorState::Kind::phoneSetupRequired:
      setFreigabe(std::nullopt);
      setCode(false);
      message();
      break;
    case FfiTwoFactorState::Kind::approvalPending:
    case FfiTwoFactorState::Kind::throttled:
      setFreigabe(std::nullopt);
      message();
      break;
    case FfiTwoFactorState::Kind::approvalDenied:
      // Credentials and attempt id go, so the next submission opens a new attempt. The reset
      // leaves errorMessage alone, so the message can follow it.
      anmeldungZuruecksetzen();
      message();
      break;
    case FfiTwoFactorState::Kind::approvalExpired:
      // No message and no reset: approval, credentials and id remain, so freigabeErneuern can ask
      // again at once.
      d->set(d->freigabeAbgelaufen, true, &SessionModel::freigabeAbgelaufenChanged);
      break;
    case FfiTwoFactorState::Kind::totpNotAllowed:
      d->set(d->handyMoeglich, true, &SessionModel::handyMoeglichChanged);
      setFreigabe(std::nullopt);
      setCode(true);
      message();
      break;
  }
}

// Cancels a running poller, then starts one for `approval` on the environment's
// clock, timers and pool. Its answers count only while it is still the current poller.
void SessionModel::freigabeAbfragen(const bindings::FfiApproval& approval) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->freigabeTask) d->freigabeTask->store(true);
  // Tested after the cancel, so an old poller ends even when no new one can start.
  if (!d->zugang || !d->anmeldeVersuch || d->gate == nullptr) return;

  const Zugang zugang = *d->zugang;
  const ClientPtr client = d->env.core->makeClient(zugang.server);
  const QString device = deviceNameOf(d->env);
  const QString platform = d->platform;
  const QString attempt = *d->anmeldeVersuch;
  const std::optional<QString> pollCode = approval.pollCode;
  // One flag with three holders: the model raises it, the poller gets it as its cancel sign, and
  // the closures below check it.
  const auto flag = std::make_shared<std::atomic<bool>>(false);
  d->freigabeTask = flag;
  // Both halves are needed. A newer poller changes the pointer, as after a second approval;
  // codeStattHandy keeps the pointer and raises only the flag.
  const auto current = [this, flag] { return d->freigabeTask == flag && !flag->load(); };

  ApprovalPoller::Setup setup;
  setup.clock = d->env.clock;
  setup.timers = d->env.timers;
  setup.pool = d->env.pool;
  setup.context = d->gate.get();
  setup.interval = Millis(static_cast<Millis::rep>(d->env.core->loginPollIntervalMs()));
  // Counted from the same clock the poller gets, so deadline and waiting share one time base.
  setup.deadline = approvalDeadline(d->env.clock->now(), approval.expiresIn);
  setup.cancelled = flag;
  // Every poll is a full sign-in with the same id and the approval's pollCode in place of a typed
  // code, so the answer that succeeds already carries the token.
  setup.attempt = [client, zugang, device, platform, pollCode, attempt] {
    return client->authLogin(zugang.username, zugang.password, device, platform, pollCode, attempt);
  };
  setup.approved = [this, current, client, server = zugang.server](const bindings::FfiAuth& auth) {
    if (!current()) return;
    // Lasts only as long as the reaction to its signal, because freigabeErteilt resets it right
    // after.
    d->set(d->freigabeBestaetigt, true, &SessionModel::freigabeBestaetigtChanged);
    freigabeErteilt(client, server, auth.token);
  };
  setup.expired = [this, current] {
    if (!current()) return;
    d->set(d->freigabeAbgelaufen, true, &SessionModel::freigabeAbgelaufenChanged);
  };
  setup.failed = [this, current](const CallError& error) {
    if (!current()) return;
    // The same table as for a submitted sign-in, so an approvalRequired answer here starts a new
    // poller that replaces this one.
    anmeldungFehlgeschlagen(error);
  };
  ApprovalPoller::start(std::move(setup));
}

// The poller is the caller and ends by itself.
void SessionModel::freigabeErteilt(ClientPtr client, const QString& baseUrl, const QString& token) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Dropped without raising its flag, and before the reset, which would otherwise find the poller
  // and cancel it while it is still calling.
  d->freigabeTask.reset();
  anmeldungZuruecksetzen();
  // Polling runs with busy false, so it is raised here to keep out a password submission until
  // afterAuth has called back.
  d->set(d->busy, true, &SessionModel::busyChanged);
  afterAuth(std::move(client), baseUrl, token, std::nullopt,
            [this] { d->set(d->busy, false, &SessionModel::busyChanged); });
}

}  // namespace varnel::app::model
