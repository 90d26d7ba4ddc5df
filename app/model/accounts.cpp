// Accounts, tokens and the display scope of the session model. Main thread throughout; the
// store, settings and credential reads are local and synchronous.
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>

#include "common/main_thread.h"
#include "model/account_rules.h"
#include "model/keys.h"
#include "model/session_model_p.h"
#include "platform/keychain.h"

namespace varnel::app::model {

namespace {

const QString kAccountsKey = QStringLiteral("support.accounts");
const QString kLegacyBaseUrlKey = QStringLiteral("support.baseURL");
// Unreadable account texts are kept here, one entry per time stamp.
const QString kUnreadableGroup = QStringLiteral("support.accounts.unreadable");
// What the core's store writes when it cannot render itself.
const QString kStoreFailureText = QStringLiteral("{}");

}  // namespace

// Loads the store on first use and keeps it in d->accountStore, so the settings text is parsed
// once and later calls share one object. No accounts from a text that isEmptyStoreText rejects
// sets storeTextUnreadable, which writeStoreText consults before it writes.
bindings::FfiAccountsProtocol& SessionModel::accountStore() {
  VARNEL_ASSERT_MAIN_THREAD();
  if (d->accountStore) return *d->accountStore;
  QSettings& settings = *d->env.settings;
  const QString text = settings.value(kAccountsKey).toString();
  d->accountStore = d->env.core->accountsFromJson(text);
  if (d->accountStore->count() == 0 && !isEmptyStoreText(text)) {
    // The core reads a text with one bad member as an empty store. Keep the text where a later
    // save cannot reach it, once per distinct text.
    d->storeTextUnreadable = true;
    settings.beginGroup(kUnreadableGroup);
    bool known = false;
    // Compared by text, not by stamp: a later start with the same unreadable text has a new stamp
    // and would otherwise add another copy. Between beginGroup() and endGroup() keys are relative
    // to kUnreadableGroup, so the group must be closed before other settings are used.
    for (const QString& stamp : settings.childKeys()) known |= settings.value(stamp) == text;
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    if (!known) settings.setValue(stamp, text);
    settings.endGroup();
    settings.sync();
    d->log(QStringLiteral("[VRN] Gespeicherte Kontenliste unlesbar; beiseitegelegt unter ") +
           kUnreadableGroup);
  }
  return *d->accountStore;
}

// Writes the store's text, unless that would put an empty or failed store over accounts.
static void writeStoreText(SessionModelPrivate& d, bindings::FfiAccountsProtocol& store) {
  const QString text = store.toJson();
  const uint32_t count = store.count();
  // For an empty store this text proves no failure, so it counts as one only when the store holds
  // accounts. Returning here also leaves storeTextUnreadable as it was.
  if (count > 0 && text == kStoreFailureText) {
    d.log(QStringLiteral("[VRN] Kontenliste nicht gespeichert: Schreibfehler"));
    return;
  }
  // An empty store that came from an unreadable text leaves that text under kAccountsKey. The
  // first write with at least one account clears the flag and replaces the text; if that account
  // is removed later, the empty store is written like any other.
  if (count == 0 && d.storeTextUnreadable) return;
  if (count > 0) d.storeTextUnreadable = false;
  // Every start writes the store back; the same text is not written again, nor an empty store
  // where none was (each write syncs the file to disk, milliseconds before the first window can
  // show).
  if (count == 0 && !d.env.settings->contains(kAccountsKey)) return;
  if (d.env.settings->value(kAccountsKey).toString() == text) return;
  d.env.settings->setValue(kAccountsKey, text);
  d.env.settings->sync();
}

// Saves the store, then publishes its list, then rebuilds the token keys. The order matters
// because refreshTokenKeys walks d->accounts, which setList has just replaced. The list is
// published even when writeStoreText decides not to write.
void SessionModel::persistAccounts() {
  VARNEL_ASSERT_MAIN_THREAD();
  bindings::FfiAccountsProtocol& store = accountStore();
  writeStoreText(*d, store);
  d->setList(d->accounts, store.list(), d->accountsModel, &SessionModel::accountsChanged);
  refreshTokenKeys();
}

// Rebuilds the set from scratch with one keychain read per published account, so keys of removed
// accounts drop out. The set holds account keys, not the tokens themselves.
void SessionModel::refreshTokenKeys() {
  QSet<QString> keys;
  for (const auto& account : std::as_const(d->accounts)) {
    if (d->env.keychain->get(platform::tokenItemName(account.key))) keys.insert(account.key);
  }
  d->set(d->tokenKeys, keys, &SessionModel::tokenKeysChanged);
}

// Looks at the settings alone and does not load the store. The presence of kAccountsKey is enough,
// whatever its text holds, so true does not promise a readable account.
bool SessionModel::anyAccountStored() const {
  return d->env.settings->contains(kAccountsKey) ||
         !d->env.settings->value(kLegacyBaseUrlKey).toString().isEmpty();
}

void SessionModel::migrateSingleAccountIfNeeded() {
  QSettings& settings = *d->env.settings;
  const QString legacy = settings.value(kLegacyBaseUrlKey).toString();
  if (legacy.isEmpty()) return;
  bindings::FfiAccountsProtocol& store = accountStore();
  const QString normalized = d->env.core->normalizeBaseUrl(legacy);
  bool known = false;
  // Compared in normalized form, so a legacy address that is merely spelled differently from a
  // stored one does not add a second account. Once the legacy key is removed, a further run
  // returns at the empty check above.
  for (const auto& account : store.list()) known |= account.baseUrl == normalized;
  if (!known) store.upsert(legacy, std::nullopt, std::nullopt);
  settings.remove(kLegacyBaseUrlKey);
  // Writes without publishing: d->accounts and the token keys stay as they are until
  // persistAccounts runs.
  writeStoreText(*d, store);
}

// ---- Derived lists and labels ----

static QList<bindings::FfiAccount> storeList(const SessionModelPrivate& d) {
  // Const callers such as scopeLabel and assignInScope cannot load the store, so they see an empty
  // list until accountStore() has run once. scopedAccounts calls it first for that reason.
  return d.accountStore ? d.accountStore->list() : QList<bindings::FfiAccount>();
}

static QList<bindings::FfiAccount> inScope(const QList<bindings::FfiAccount>& accounts,
                                           const std::optional<QString>& displayKey) {
  // No display key means all accounts, while a key that matches none gives an empty list. With
  // accounts a and b, no key gives both, b gives only b and c gives nothing.
  if (!displayKey) return accounts;
  QList<bindings::FfiAccount> scoped;
  for (const auto& account : accounts) {
    if (account.key == *displayKey) scoped.append(account);
  }
  return scoped;
}

QList<bindings::FfiAccount> SessionModel::scopedAccounts() {
  accountStore();
  return inScope(storeList(*d), d->displayKey);
}

QList<bindings::FfiAccount> SessionModel::connectedAccounts() const {
  QList<bindings::FfiAccount> connected;
  for (const auto& account : std::as_const(d->accounts)) {
    // Tests for a token as of the last refreshTokenKeys, not for a client; anyAccountSignedIn asks
    // for both.
    if (d->tokenKeys.contains(account.key)) connected.append(account);
  }
  return connected;
}

QList<bindings::FfiAccount> SessionModel::scopedConnectedAccounts() const {
  return inScope(connectedAccounts(), d->displayKey);
}

QString SessionModel::scopeLabel() const {
  return scopeLabelFor(d->displayKey, storeList(*d));
}

// The one place that decides which account a request without an explicit key is about. me(),
// client() and resolvedAccountLabel() go through it, so they agree on the account for the same
// state.
std::optional<QString> SessionModel::resolvedKey() const {
  return resolveKey(d->selectedAccountKey, d->displayKey, d->activeKey, d->clients.keys());
}

QString SessionModel::resolvedAccountLabel() const {
  const std::optional<QString> key = resolvedKey();
  if (!key) return {};
  for (const auto& account : std::as_const(d->accounts)) {
    if (account.key == *key) return account.label;
  }
  return {};
}

std::optional<bindings::FfiMe> SessionModel::me() const {
  const std::optional<QString> key = resolvedKey();
  // Empty both when no account resolves and when the resolved one has no entry in meByAccount yet;
  // callers cannot tell the two apart.
  if (!key || !d->meByAccount.contains(*key)) return std::nullopt;
  return d->meByAccount.value(*key);
}

bool SessionModel::assignInScope() const {
  for (const auto& account : inScope(storeList(*d), d->displayKey)) {
    // An account without an entry in meByAccount counts as not permitted, so the answer can turn
    // from false to true as entries arrive. One permitted account in the scope is enough.
    const auto it = d->meByAccount.constFind(account.key);
    if (it != d->meByAccount.constEnd() && it->permissions.assign) return true;
  }
  return false;
}

QString SessionModel::accountTitle(const bindings::FfiAccount& account) {
  return model::accountTitle(account);
}

SessionModel::ClientPtr SessionModel::client() const {
  const std::optional<QString> key = resolvedKey();
  return key ? d->clientOf(*key) : nullptr;
}

QString SessionModel::accountKeyFor(const bindings::FfiSession& session) const {
  if (const auto account = accountOf(d->published.rows, d->published.hidden, session.id)) {
    return *account;
  }
  // For a session in neither published list the display scope decides, then the active account.
  // activeKey is a plain string that clearLocal empties, so the result can be empty.
  return d->displayKey ? *d->displayKey : d->activeKey;
}

// The article sheet's account (the open conversation keeps its own).
void SessionModel::selectAccountForArticle(int64_t articleId) {
  for (auto it = d->kbArticleAccount.constBegin(); it != d->kbArticleAccount.constEnd(); ++it) {
    // The first match ends the search, even when the account is unchanged and no signal is sent.
    // QMap iterates in key order, so if several entries match the id, the one with the lowest key
    // wins. Without a match the previous account stays.
    if (!keyNamesId(it.key(), articleId)) continue;
    if (d->articleAccountKey != it.value()) {
      d->articleAccountKey = it.value();
      d->changed(&SessionModel::kbSelectedChanged);
    }
    return;
  }
}

// ---- Display scope ----

void SessionModel::setDisplay(const std::optional<QString>& key) {
  VARNEL_ASSERT_MAIN_THREAD();
  // The same scope again neither clears nor reloads anything.
  if (key == d->displayKey) return;
  d->set(d->displayKey, key, &SessionModel::displayKeyChanged);
  // The open conversation survives a change to all accounts or to its own account. With a
  // conversation of a, the scopes "none" and a keep it, while b closes it and empties its
  // messages.
  if (key && !d->selectedAccountKey.isEmpty() && d->selectedAccountKey != *key) {
    d->selected.reset();
    d->selectedAccountKey.clear();
    d->changed(&SessionModel::selectedChanged);
    d->setList(d->messages, {}, d->messagesModel, &SessionModel::messagesChanged);
  }
  d->setList(d->sessions, {}, d->sessionsModel, &SessionModel::sessionsChanged);
  d->setList(d->kbArticles, {}, d->kbArticlesModel, &SessionModel::kbArticlesChanged);
  if (d->kbSelected || !d->articleAccountKey.isEmpty()) {
    d->kbSelected.reset();
    d->articleAccountKey.clear();
    d->changed(&SessionModel::kbSelectedChanged);
  }
  d->set(d->sessionsLoading, true, &SessionModel::sessionsLoadingChanged);
  reloadSessions(true);
  // Reads the new scope from d->displayKey, which is why the key is set at the top, before any
  // reload.
  if (assignInScope()) refreshStats();
  d->set(d->kbLoading, true, &SessionModel::kbLoadingChanged);
  loadKb();
  d->post([this] { loadStatus(); });
}

// ---- The onboarding form ----

// Whether a stored account with a token has a client of this run: only then does the main
// screen have anything to show. A token alone is no sign-in; its restore may have failed.
static bool anyAccountSignedIn(const SessionModelPrivate& d) {
  for (const auto& account : d.accounts) {
    if (d.tokenKeys.contains(account.key) && d.clients.contains(account.key)) return true;
  }
  return false;
}

void SessionModel::beginReauth(const bindings::FfiAccount& account) {
  VARNEL_ASSERT_MAIN_THREAD();
  d->set(d->reauthAccount, std::optional(account), &SessionModel::reauthAccountChanged);
  // Reads the phase, so it must run before the phase becomes onboarding below. One account gives
  // true when coming from the main screen and false when the form was already showing; two
  // accounts give true either way.
  d->set(d->addingAccount, d->accounts.size() >= 2 || d->phase == Phase::main,
         &SessionModel::addingAccountChanged);
  d->set(d->phase, Phase::onboarding, &SessionModel::phaseChanged);
}

void SessionModel::beginAddAccount() {
  VARNEL_ASSERT_MAIN_THREAD();
  // Drops an account left by an earlier beginReauth, so the form is not tied to it.
  d->set(d->reauthAccount, std::optional<bindings::FfiAccount>(),
         &SessionModel::reauthAccountChanged);
  d->set(d->addingAccount, true, &SessionModel::addingAccountChanged);
  d->set(d->phase, Phase::onboarding, &SessionModel::phaseChanged);
}

void SessionModel::cancelReauth() {
  VARNEL_ASSERT_MAIN_THREAD();
  anmeldungZuruecksetzen();
  d->set(d->reauthAccount, std::optional<bindings::FfiAccount>(),
         &SessionModel::reauthAccountChanged);
  d->set(d->addingAccount, false, &SessionModel::addingAccountChanged);
  // Otherwise the sign-in screen stays: the account chooser, or the form without accounts.
  if (anyAccountSignedIn(*d)) d->set(d->phase, Phase::main, &SessionModel::phaseChanged);
}

void SessionModel::cancelAddAccount() {
  VARNEL_ASSERT_MAIN_THREAD();
  anmeldungZuruecksetzen();
  d->set(d->addingAccount, false, &SessionModel::addingAccountChanged);
  bindings::FfiAccountsProtocol& store = accountStore();
  // Returns the scope to the store's active account. The accounts are saved again only when
  // setActive returns true.
  if (const auto active = store.active()) {
    setDisplay(active->key);
    if (store.setActive(active->key)) persistAccounts();
  }
  // Without this the agent would stay on the form with no way back while accounts are signed in.
  if (d->phase == Phase::onboarding && anyAccountSignedIn(*d)) {
    d->set(d->phase, Phase::main, &SessionModel::phaseChanged);
  }
}

// ---- Signing out ----

void SessionModel::logout(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Taken before clearLocal removes it from d->clients; the copy captured below is what the server
  // sign-out uses.
  const ClientPtr client = d->clientOf(accountKey);
  stopLink(accountKey);

  // What the push unregistration needs, read before the account and its token are gone.
  std::optional<platform::PushAccount> pushAccount;
  for (const auto& account : accountStore().list()) {
    if (account.key != accountKey) continue;
    if (auto token = d->env.keychain->get(platform::tokenItemName(accountKey))) {
      pushAccount = platform::PushAccount{accountKey, account.baseUrl, *token};
    }
    break;
  }

  d->post([this, client, pushAccount] {
    const auto signOut = [this, client] {
      if (!client) return;
      // The outcome is ignored because the local sign-out does not depend on it: clearLocal runs
      // whether or not the server can be reached.
      d->bgOn(
          d->writeLane(), [client] { client->logout(); }, [](Outcome<Done>) {});
    };
    if (!pushAccount || d->env.push == nullptr) return signOut();
    // The server sign-out follows the unregistration; the watcher goes with the model.
    auto* watcher = new QFutureWatcher<void>(d->gate.get());
    // Connected before setFuture, so the end of a future that finishes quickly is not missed. The
    // watcher is deleted with deleteLater because its own signal is still being delivered.
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, signOut] {
      watcher->deleteLater();
      signOut();
    });
    watcher->setFuture(d->env.push->onWillLogout(*pushAccount));
  });

  clearLocal(accountKey);
}

// The rows of `articles` that other accounts listed; the cleared account's map entries go too.
static QList<AccountArticle> withoutAccount(const QList<AccountArticle>& articles,
                                            QMap<QString, QString>& articleAccount,
                                            const QString& accountKey) {
  for (auto it = articleAccount.begin(); it != articleAccount.end();) {
    // erase() returns the entry after the removed one; advancing the erased iterator instead would
    // be invalid.
    it = it.value() == accountKey ? articleAccount.erase(it) : std::next(it);
  }
  QList<AccountArticle> kept;
  for (const auto& row : articles) {
    if (row.accountKey != accountKey) kept.append(row);
  }
  return kept;
}

void SessionModel::clearLocal(const QString& key) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Read now because selectedAccountKey is cleared further down, before the context lists are
  // handled. The empty check keeps an empty key from matching "no conversation selected".
  const bool conversationOfKey = !key.isEmpty() && d->selectedAccountKey == key;
  d->raiseGeneration(key);

  d->env.keychain->remove(platform::tokenItemName(key));
  // Token and account go before persistAccounts, so the saved text, the published list and the
  // token keys all lack them. Removing the last account still writes, as kAccountsKey already
  // exists, unless storeTextUnreadable is set.
  accountStore().remove(key);
  persistAccounts();
  d->clients.remove(key);
  stopLink(key);

  const bool hadSelection =
      d->selected.has_value() || (!key.isEmpty() && d->selectedAccountKey == key);
  if (d->selectedAccountKey == key) d->selectedAccountKey.clear();
  // Clearing the scope also lets the setDisplay call at the end through: with a cleared and b
  // active next, no key differs from b, so the lists are reloaded instead of the call returning
  // early.
  if (d->displayKey == key)
    d->set(d->displayKey, std::optional<QString>(), &SessionModel::displayKeyChanged);
  if (d->meByAccount.remove(key) > 0) d->changed(&SessionModel::meByAccountChanged);

  d->setList(d->sessions, {}, d->sessionsModel, &SessionModel::sessionsChanged);
  d->setList(d->messages, {}, d->messagesModel, &SessionModel::messagesChanged);
  d->selected.reset();
  if (hadSelection) d->changed(&SessionModel::selectedChanged);
  d->set(d->stats, std::optional<bindings::FfiStats>(), &SessionModel::statsChanged);

  // What else belonged to the cleared account.
  d->setList(d->kbArticles, withoutAccount(d->kbArticles, d->kbArticleAccount, key),
             d->kbArticlesModel, &SessionModel::kbArticlesChanged);
  if (!key.isEmpty() && d->articleAccountKey == key) {
    d->kbSelected.reset();
    d->articleAccountKey.clear();
    d->changed(&SessionModel::kbSelectedChanged);
  }
  if (conversationOfKey) {
    d->setList(d->ctxHistory, {}, d->ctxHistoryModel, &SessionModel::ctxHistoryChanged);
    d->setList(d->ctxKb, {}, d->ctxKbModel, &SessionModel::ctxKbChanged);
    d->set(d->aiSummary, std::optional<QString>(), &SessionModel::aiSummaryChanged);
  }
  d->dropAccountLists(key);
  d->notices.dropAccount(key);

  bindings::FfiAccountsProtocol& store = accountStore();
  d->activeKey.clear();
  d->refreshDerived();
  // The removal above decides what store.active() gives here. With an active account the scope
  // moves to it; without one the form is shown, and addingAccount is false.
  if (const auto active = store.active()) {
    setDisplay(active->key);
    if (store.setActive(active->key)) persistAccounts();
  } else {
    d->set(d->addingAccount, false, &SessionModel::addingAccountChanged);
    d->set(d->phase, Phase::onboarding, &SessionModel::phaseChanged);
  }
}

}  // namespace varnel::app::model
