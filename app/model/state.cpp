// The session model's state: construction of the private part, getters, derived values.
#include "common/main_thread.h"
#include "model/account_rules.h"
#include "model/keys.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

SessionModelPrivate::SessionModelPrivate(SessionModel* owner, ModelEnvironment environment)
    : q(owner), env(std::move(environment)), gate(std::make_unique<QObject>()) {
  using bindings::FfiAccount;
  using bindings::FfiSession;
  // A row id pairs account and session, so session 7 of two accounts makes two rows. Messages and
  // the context history are keyed by their own id without an account.
  sessionsModel = new SessionModel::ListModel<SessionRow>(
      [](const SessionRow& r) { return RowId(r.accountKey, r.session.id); },
      [](const SessionRow& r) { return r.session.displayName; }, q);
  messagesModel = new SessionModel::ListModel<bindings::FfiMessage>(
      [](const bindings::FfiMessage& m) { return RowId({}, m.id); },
      [](const bindings::FfiMessage& m) { return m.body.value_or(QString()); }, q);
  accountsModel = new SessionModel::ListModel<FfiAccount>([](const FfiAccount& a) { return a.key; },
                                                          &accountTitle, q);
  connectedAccountsModel = new SessionModel::ListModel<FfiAccount>(
      [](const FfiAccount& a) { return a.key; }, &accountTitle, q);
  kbArticlesModel = new SessionModel::ListModel<AccountArticle>(
      [](const AccountArticle& a) { return RowId(a.accountKey, a.article.id); },
      [](const AccountArticle& a) { return a.article.title; }, q);
  ctxHistoryModel =
      new SessionModel::ListModel<FfiSession>([](const FfiSession& s) { return RowId({}, s.id); },
                                              [](const FfiSession& s) { return s.displayName; }, q);
  ctxKbModel = new SessionModel::ListModel<AccountArticle>(
      [](const AccountArticle& a) { return RowId(a.accountKey, a.article.id); },
      [](const AccountArticle& a) { return a.article.title; }, q);
  if (env.picturePool != nullptr)
    pictures = new BoundedLane(*env.picturePool, kPictureFetches, gate.get());
}

SessionModelPrivate::~SessionModelPrivate() = default;

// Call it after the state was written. Slots of the base signal run first and the derived signals
// follow, so a listener hears the cause before its effects.
void SessionModelPrivate::changed(Signal signal) {
  Q_EMIT(q->*signal)();
  refreshDerived();
}

void SessionModelPrivate::refreshDerived() {
  // A slot reacting to a derived signal may write state again; that write re-derives itself.
  if (deriving_) return;
  deriving_ = true;
  // A snapshot of values computed from other state. A new one needs its field, its reading here
  // and its comparison below; left out of the reading, it would compare equal each time and its
  // signal would never fire.
  Derived now;
  now.me = q->me();
  now.kbAvailable = q->kbAvailable();
  now.assignInScope = q->assignInScope();
  now.agentStatus = q->agentStatus();
  now.uniformStatus = q->uniformStatus();
  now.scopeLabel = q->scopeLabel();
  now.connectedAccounts = q->connectedAccounts();
  now.scopedConnectedAccounts = q->scopedConnectedAccounts();
  now.resolvedKey = q->resolvedKey();
  now.resolvedAccountLabel = q->resolvedAccountLabel();
  // Stored before the first signal. If a slot writes state, the nested pass compares with these
  // values: with A to B outside and B to C inside, it reports only the step from B to C.
  const Derived before = std::exchange(derived_, now);
  // Lowered before the signals, since the flag covers the getter calls only; held longer, a nested
  // pass would return at once and its change would go unreported until the next write.
  deriving_ = false;

  // The rows are set before the signal, so a slot finds the model already matching. This block
  // also comes first: after other signals, it could overwrite the newer rows of a nested pass with
  // this older list.
  if (before.connectedAccounts != now.connectedAccounts) {
    connectedAccountsModel->setItems(now.connectedAccounts);
    Q_EMIT q->connectedAccountsChanged();
  }
  if (before.scopedConnectedAccounts != now.scopedConnectedAccounts) {
    Q_EMIT q->scopedConnectedAccountsChanged();
  }
  if (before.resolvedKey != now.resolvedKey) Q_EMIT q->resolvedKeyChanged();
  if (before.me != now.me) Q_EMIT q->meChanged();
  if (before.kbAvailable != now.kbAvailable) Q_EMIT q->kbAvailableChanged();
  if (before.assignInScope != now.assignInScope) Q_EMIT q->assignInScopeChanged();
  if (before.agentStatus != now.agentStatus) Q_EMIT q->agentStatusChanged();
  if (before.uniformStatus != now.uniformStatus) Q_EMIT q->uniformStatusChanged();
  if (before.scopeLabel != now.scopeLabel) Q_EMIT q->scopeLabelChanged();
  if (before.resolvedAccountLabel != now.resolvedAccountLabel) {
    Q_EMIT q->resolvedAccountLabelChanged();
  }
}

// The task never runs inside this call, even on the gate's own thread, so the caller finishes its
// own work first. Qt drops tasks still queued when the gate is destroyed, and with no gate the
// task is discarded.
void SessionModelPrivate::post(std::function<void()> task) {
  if (gate == nullptr) return;
  QMetaObject::invokeMethod(gate.get(), std::move(task), Qt::QueuedConnection);
}

void SessionModelPrivate::log(const QString& line) const {
  if (env.log) env.log(line);
}

// ---- Getters ----

SessionModel::Phase SessionModel::phase() const {
  return d->phase;
}
// This and the other getters returning a reference hand out the live member. Its content changes
// with the next write, so code that goes on to change the model takes a copy first.
const std::optional<QString>& SessionModel::errorMessage() const {
  return d->errorMessage;
}

// An offer stored with text A is hidden once the message becomes B, and shows again if A returns.
// The pointer reaches into the model and lasts no longer than the stored offer.
const SessionModel::ErrorOffer* SessionModel::errorOffer() const {
  // Any other path that sets the message leaves the offer behind: it goes with its own text only.
  if (!d->errorOffer || d->errorMessage != d->errorOffer->first) return nullptr;
  return &d->errorOffer->second;
}
bool SessionModel::busy() const {
  return d->busy;
}
const QMap<QString, bindings::FfiMe>& SessionModel::meByAccount() const {
  return d->meByAccount;
}
const QMap<QString, QString>& SessionModel::statusByAccount() const {
  return d->statusByAccount;
}
const std::optional<QString>& SessionModel::themeAccentHex() const {
  return d->themeAccentHex;
}
const QString& SessionModel::listType() const {
  return d->listType;
}
const QList<SessionRow>& SessionModel::sessions() const {
  return d->sessions;
}
int64_t SessionModel::queueCount() const {
  return d->queueCount;
}
const std::optional<bindings::FfiStats>& SessionModel::stats() const {
  return d->stats;
}
bool SessionModel::sessionsLoading() const {
  return d->sessionsLoading;
}
const std::optional<bindings::FfiSession>& SessionModel::selected() const {
  return d->selected;
}
// Belongs with selected(): uploadAttachment takes the client by this key and the conversation by
// that id.
const QString& SessionModel::selectedAccountKey() const {
  return d->selectedAccountKey;
}
const QList<bindings::FfiMessage>& SessionModel::messages() const {
  return d->messages;
}
const QMap<QString, LinkState>& SessionModel::linkStates() const {
  return d->linkStates;
}
bool SessionModel::isOnline() const {
  return d->isOnline;
}
const QList<bindings::FfiAccount>& SessionModel::accounts() const {
  return d->accounts;
}
bool SessionModel::addingAccount() const {
  return d->addingAccount;
}
const QList<AccountArticle>& SessionModel::kbArticles() const {
  return d->kbArticles;
}
const std::optional<bindings::FfiKbArticle>& SessionModel::kbSelected() const {
  return d->kbSelected;
}
const QString& SessionModel::articleAccountKey() const {
  return d->articleAccountKey;
}
bool SessionModel::kbLoading() const {
  return d->kbLoading;
}
const QSet<QString>& SessionModel::kbVotedIds() const {
  return d->kbVotedIds;
}
const QList<bindings::FfiSession>& SessionModel::ctxHistory() const {
  return d->ctxHistory;
}
const QList<AccountArticle>& SessionModel::ctxKb() const {
  return d->ctxKb;
}
const std::optional<QString>& SessionModel::aiSummary() const {
  return d->aiSummary;
}
bool SessionModel::aiBusy() const {
  return d->aiBusy;
}
const std::optional<QString>& SessionModel::displayKey() const {
  return d->displayKey;
}
const QSet<QString>& SessionModel::tokenKeys() const {
  return d->tokenKeys;
}
const std::optional<bindings::FfiAccount>& SessionModel::reauthAccount() const {
  return d->reauthAccount;
}
// Still filled after an expiry, as approvalExpired raises freigabeAbgelaufen alone; read both to
// tell a waiting approval from a lapsed one.
const std::optional<bindings::FfiApproval>& SessionModel::freigabe() const {
  return d->freigabe;
}
bool SessionModel::freigabeAbgelaufen() const {
  return d->freigabeAbgelaufen;
}
bool SessionModel::freigabeBestaetigt() const {
  return d->freigabeBestaetigt;
}
bool SessionModel::handyMoeglich() const {
  return d->handyMoeglich;
}
bool SessionModel::codeFeld() const {
  return d->codeFeld;
}
// Counts up and is not reset with the other sign-in state, so compare it with an earlier value
// instead of with zero.
int SessionModel::codeAbsagen() const {
  return d->codeAbsagen;
}
const QSet<int64_t>& SessionModel::loadingAttachments() const {
  return d->loadingAttachments;
}
// Three answers: none, true and false. Testing the optional itself gives true for a stored false,
// so look at the value inside.
const std::optional<bool>& SessionModel::deviceNotificationsAllowed() const {
  return d->deviceNotificationsAllowed;
}
// Fetched from the core on the first call and kept, so later calls return the same object. The
// cache is written without a lock, so the main thread is a must.
const bindings::FfiLoginTexts& SessionModel::anmeldeTexte() const {
  VARNEL_ASSERT_MAIN_THREAD();
  if (!d->anmeldeTexte) d->anmeldeTexte = d->env.core->loginTexts(QStringLiteral("de"));
  return *d->anmeldeTexte;
}
QList<QString> SessionModel::clientKeys() const {
  return d->clients.keys();
}

SessionModel::ListModel<SessionRow>* SessionModel::sessionsModel() const {
  return d->sessionsModel;
}
SessionModel::ListModel<bindings::FfiMessage>* SessionModel::messagesModel() const {
  return d->messagesModel;
}
SessionModel::ListModel<bindings::FfiAccount>* SessionModel::accountsModel() const {
  return d->accountsModel;
}
// refreshDerived refills this one object instead of replacing it, so the pointer can be kept.
SessionModel::ListModel<bindings::FfiAccount>* SessionModel::connectedAccountsModel() const {
  return d->connectedAccountsModel;
}
SessionModel::ListModel<AccountArticle>* SessionModel::kbArticlesModel() const {
  return d->kbArticlesModel;
}
SessionModel::ListModel<bindings::FfiSession>* SessionModel::ctxHistoryModel() const {
  return d->ctxHistoryModel;
}
SessionModel::ListModel<AccountArticle>* SessionModel::ctxKbModel() const {
  return d->ctxKbModel;
}

}  // namespace varnel::app::model
