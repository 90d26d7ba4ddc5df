// SessionModel: the one observable model every view reads; runs every server action.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "bindings/ffi_client.h"
#include "bindings/records.h"
#include "model/account_records.h"
#include "model/link_state.h"
#include "model/list_model.h"
#include "model/model_environment.h"
#include "model/outcome.h"
#include "model/session_merge.h"
#include "platform/push_session_hooks.h"

namespace varnel::app::model {

class SessionModelPrivate;
struct AuthRun;
struct LinkStart;
struct ListContribution;
struct ListLoad;
struct LocalNotice;
struct ListRun;
struct StatsLoad;
struct StatsRun;

// Thread rule: every member is called on the main thread, every signal is emitted there, and
// every callback an operation takes is called there (only while the model lives). Operations
// that reach a server return at once; their core call runs on the environment's call pool.
// The implementation is split by concern: lifecycle, accounts, sign-in, sessions, conversation,
// links, presence, push, knowledge base, context and management.
class SessionModel final : public QObject, public platform::PushSessionHooks {
  Q_OBJECT
  Q_INTERFACES(varnel::app::platform::PushSessionHooks)
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
  Q_PROPERTY(QString listType READ listType NOTIFY listTypeChanged)
  Q_PROPERTY(bool sessionsLoading READ sessionsLoading NOTIFY sessionsLoadingChanged)
  Q_PROPERTY(bool addingAccount READ addingAccount NOTIFY addingAccountChanged)
  Q_PROPERTY(bool kbLoading READ kbLoading NOTIFY kbLoadingChanged)
  Q_PROPERTY(bool aiBusy READ aiBusy NOTIFY aiBusyChanged)
  Q_PROPERTY(bool freigabeAbgelaufen READ freigabeAbgelaufen NOTIFY freigabeAbgelaufenChanged)
  Q_PROPERTY(bool freigabeBestaetigt READ freigabeBestaetigt NOTIFY freigabeBestaetigtChanged)
  Q_PROPERTY(bool handyMoeglich READ handyMoeglich NOTIFY handyMoeglichChanged)
  Q_PROPERTY(bool codeFeld READ codeFeld NOTIFY codeFeldChanged)
  Q_PROPERTY(int codeAbsagen READ codeAbsagen NOTIFY codeAbsagenChanged)
  Q_PROPERTY(QString scopeLabel READ scopeLabel NOTIFY scopeLabelChanged)
  Q_PROPERTY(QString agentStatus READ agentStatus NOTIFY agentStatusChanged)
  Q_PROPERTY(bool assignInScope READ assignInScope NOTIFY assignInScopeChanged)
  Q_PROPERTY(bool kbAvailable READ kbAvailable NOTIFY kbAvailableChanged)
  Q_PROPERTY(
      QString resolvedAccountLabel READ resolvedAccountLabel NOTIFY resolvedAccountLabelChanged)

 public:
  // The top-level screen.
  enum class Phase { onboarding, loading, main };
  Q_ENUM(Phase)

  // The credentials of a running password sign-in; `server` is the normalised base URL.
  struct Zugang {
    QString server;
    QString username;
    QString password;
  };
  // A notification's session waiting for the next completed sign-in: (account key, session id).
  using PendingPushSession = std::pair<QString, int64_t>;

  using ClientPtr = std::shared_ptr<bindings::FfiClientProtocol>;
  template <typename T>
  using ListModel = RecordListModel<T>;

  // An action offered beside an error message (the toast's button), such as showing a file that
  // no application opens in the file manager.
  struct ErrorOffer {
    QString label;
    std::function<void()> run;
  };

  // A file that did not reach its conversation, kept until it is sent again or discarded; its
  // account may be signed out and in again meanwhile. One per (account, session, path).
  struct FailedUpload {
    QString accountKey;
    int64_t sessionId = 0;
    // Read anew when the file is sent again.
    QString path;
    QString fileName;
    // Why it failed, as the error message said it.
    QString reason;

    bool operator==(const FailedUpload&) const = default;
  };

  // Starts the reachability monitor and attaches to the push adapter; makes no core call.
  explicit SessionModel(ModelEnvironment env, QObject* parent = nullptr);
  // Stops every socket and the poll loop; drops the continuations of running calls (their core
  // calls finish on the pool unobserved). Waits for no call.
  ~SessionModel() override;

  // ---- Lifecycle (lifecycle.cpp) ----
  // Restores the stored account with a token, or shows the onboarding form. Each root view
  // appearance calls it again. A profile without accounts needs no core for it.
  void bootstrap();
  // Loads the core on the call pool; `loaded` runs on the main thread once it has (not after
  // shutdown). Main thread.
  void loadCore(std::function<void()> loaded);
  // For aboutToQuit: what the destructor does, while the object still exists. Idempotent; the
  // model starts no further call afterwards.
  void shutdown();
  // Dismisses the error toast.
  void clearError();
  // Shows a failure of the views' own work (a file the desktop could not open) the way a failed
  // action's is shown; `offer` goes with that message until it changes or is dismissed.
  void showError(const QString& message);
  void showError(const QString& message, ErrorOffer offer);

  // ---- Published state (state.cpp) ----
  Phase phase() const;
  const std::optional<QString>& errorMessage() const;
  // The action offered with the error message shown now, if any (null otherwise); announced with
  // errorMessageChanged.
  const ErrorOffer* errorOffer() const;
  bool busy() const;
  const QMap<QString, bindings::FfiMe>& meByAccount() const;
  const QMap<QString, QString>& statusByAccount() const;
  const std::optional<QString>& themeAccentHex() const;
  const QString& listType() const;
  // The merged list: each row is (account key, session).
  const QList<SessionRow>& sessions() const;
  int64_t queueCount() const;
  const std::optional<bindings::FfiStats>& stats() const;
  bool sessionsLoading() const;
  const std::optional<bindings::FfiSession>& selected() const;
  // The open conversation's account; empty when none. Announced with selectedChanged.
  const QString& selectedAccountKey() const;
  const QList<bindings::FfiMessage>& messages() const;
  const QMap<QString, LinkState>& linkStates() const;
  bool isOnline() const;
  const QList<bindings::FfiAccount>& accounts() const;
  bool addingAccount() const;
  // Each row carries the account it was listed or found on.
  const QList<AccountArticle>& kbArticles() const;
  const std::optional<bindings::FfiKbArticle>& kbSelected() const;
  // The account of the article sheet; empty when none. Announced with kbSelectedChanged.
  const QString& articleAccountKey() const;
  bool kbLoading() const;
  // Article keys (account key, "#", id) voted on in this run.
  const QSet<QString>& kbVotedIds() const;
  bool kbVoted(const QString& accountKey, int64_t articleId) const;
  const QList<bindings::FfiSession>& ctxHistory() const;
  // Rows carry the conversation's account.
  const QList<AccountArticle>& ctxKb() const;
  const std::optional<QString>& aiSummary() const;
  bool aiBusy() const;
  // Canned responses and departments of one account as last loaded (empty before).
  QList<bindings::FfiCannedResponse> cannedList(const QString& accountKey) const;
  QList<bindings::FfiDepartment> departments(const QString& accountKey) const;
  // The members of the department last asked for, with its account; none while loading.
  const std::optional<DepartmentMembersOf>& deptMembers() const;
  const std::optional<QString>& displayKey() const;
  const QSet<QString>& tokenKeys() const;
  const std::optional<bindings::FfiAccount>& reauthAccount() const;
  const std::optional<bindings::FfiApproval>& freigabe() const;
  bool freigabeAbgelaufen() const;
  bool freigabeBestaetigt() const;
  bool handyMoeglich() const;
  bool codeFeld() const;
  int codeAbsagen() const;
  const QSet<int64_t>& loadingAttachments() const;
  const std::optional<bool>& deviceNotificationsAllowed() const;
  const bindings::FfiLoginTexts& anmeldeTexte() const;
  // Keys of the accounts that have a server client, ascending.
  QList<QString> clientKeys() const;

  // The lists views show, owned by the model and kept equal to the getters above.
  ListModel<SessionRow>* sessionsModel() const;
  ListModel<bindings::FfiMessage>* messagesModel() const;
  ListModel<bindings::FfiAccount>* accountsModel() const;
  ListModel<bindings::FfiAccount>* connectedAccountsModel() const;
  ListModel<AccountArticle>* kbArticlesModel() const;
  ListModel<bindings::FfiSession>* ctxHistoryModel() const;
  ListModel<AccountArticle>* ctxKbModel() const;
  // One list model per account, made on first use.
  ListModel<bindings::FfiCannedResponse>* cannedListModel(const QString& accountKey) const;
  ListModel<bindings::FfiDepartment>* departmentsModel(const QString& accountKey) const;

  // ---- Accounts and display scope (accounts.cpp) ----
  QList<bindings::FfiAccount> connectedAccounts() const;
  QList<bindings::FfiAccount> scopedConnectedAccounts() const;
  QString scopeLabel() const;
  std::optional<QString> resolvedKey() const;
  QString resolvedAccountLabel() const;
  std::optional<bindings::FfiMe> me() const;
  bool assignInScope() const;
  static QString accountTitle(const bindings::FfiAccount& account);
  void setDisplay(const std::optional<QString>& key);
  void beginReauth(const bindings::FfiAccount& account);
  void beginAddAccount();
  void cancelReauth();
  void cancelAddAccount();
  void logout(const QString& accountKey);

  // ---- Sign-in (signin.cpp) ----
  void loginPassword(const QString& serverURL, const QString& username, const QString& password,
                     const std::optional<QString>& code = std::nullopt);
  void codeStattHandy();
  void anmeldungZuruecksetzen();
  void redeemQR(const QString& text);
  // The code field's back-to-phone button.
  void setCodeFeld(bool shown);
  // The approval view's renew: with the running attempt's credentials, stop the poller and sign
  // in again without a code (same attempt id). Nothing without credentials or while busy.
  void freigabeErneuern();
  // The code field's back-to-phone: hide the code field, then renew as above. Nothing while busy.
  void zurueckZumHandy();
  // The user defaults of the environment; the sign-in form keeps its server address and user
  // name there ("onboarding.serverURL", "onboarding.username").
  QSettings& settings() const;
  // The QR code of `text` (error correction Medium), or none. Local core call.
  std::optional<bindings::FfiQrMatrix> loginQr(const QString& text) const;

  // ---- Session list (sessions.cpp) ----
  void selectTab(const QString& tab);
  void reloadSessions(bool signaling);
  // The agent's own reload (pull to refresh): `finished` runs once the load has published (or
  // dropped) its result; it never fails. With a context, only while the context lives.
  void reloadSessionsAsync(bool signaling, std::function<void()> finished = {});
  void reloadSessionsAsync(bool signaling, QObject* context, std::function<void()> finished);
  void refreshStats();
  // Opens a listed session by id, reloading the list first when it is not listed. With an
  // account key only that account's session matches.
  void openById(int64_t sessionId, const QString& accountKey = {});

  // ---- Open conversation (conversation.cpp) ----
  // Opens the session under `accountKey` (empty: the account the list received it from). Does
  // nothing when that account has no client.
  void open(const QString& accountKey, const bindings::FfiSession& session);
  // Opens a listed session: the list keeps part of the record, the conversation's fetch brings
  // the whole of it.
  void open(const QString& accountKey, const ListedSession& session);
  // The actions below use only the open conversation's account and do nothing without its client.
  void send(const QString& text, bool asNote);
  // Yields the local file of the message's attachment, or none; `done` runs on the main thread
  // only while `context` (when given) lives.
  void fetchAttachment(const bindings::FfiMessage& message, QObject* context,
                       std::function<void(std::optional<QUrl> file)> done);
  void assign(int64_t sessionId);
  void close(int64_t sessionId);
  void transfer(int64_t sessionId, int64_t agentId);
  // Yields the server's agents (empty without a client or on failure); `done` as above.
  void listAgents(QObject* context, std::function<void(QList<bindings::FfiAgentUser> agents)> done);

  // ---- Uploads (uploads.cpp) ----
  // Uploads the regular file at `path` under `fileName` into the open conversation (nothing
  // without its account's client); the file is checked and read on the call pool. A failure is
  // kept in failedUploads.
  void uploadAttachment(const QString& path, const QString& fileName);
  // Files that were not uploaded, oldest first.
  const QList<FailedUpload>& failedUploads() const;
  // Those of one conversation.
  QList<FailedUpload> failedUploads(const QString& accountKey, int64_t sessionId) const;
  // Sends the kept file again into its own conversation, whichever is open; the file is read
  // anew. It leaves failedUploads while it is on its way and comes back, with the new reason,
  // when it fails again. Without the account's client it stays, and the error message says so.
  void retryUpload(const QString& accountKey, int64_t sessionId, const QString& path);
  // Forgets a kept file.
  void discardFailedUpload(const QString& accountKey, int64_t sessionId, const QString& path);

  // ---- Live links and polling (links.cpp) ----
  void startLinks();
  void startPolling();

  // ---- Presence (presence.cpp) ----
  QString status(const QString& accountKey) const;
  QString agentStatus() const;
  std::optional<QString> uniformStatus() const;
  void setStatus(const QString& code, const std::optional<QString>& accountKey = std::nullopt);

  // ---- Push (push.cpp) ----
  QFuture<void> pushRegisterAll(const QString& deviceToken, const QString& platform) override;
  QFuture<void> pushUnregister(const QString& deviceToken,
                               const platform::PushAccount& account) override;
  void openFromPush(int64_t sessionId, const std::optional<QString>& serverHost);
  void refreshNotificationPermission();

  // ---- Knowledge base (knowledge_base.cpp) ----
  bool kbAvailable() const;
  void loadKb();
  void searchKb(const QString& query);
  // Opens the article sheet on the article's own account (a row's accountKey); nothing without
  // that account's client. The open conversation keeps its account.
  void openKb(const QString& accountKey, const bindings::FfiKbArticle& article);
  // A vote for the article of the sheet, on the sheet's account; once per account and id.
  void voteKb(int64_t articleId, bool helpful);
  // The article sheet's "Fertig".
  void closeArticle();
  // Fetches a picture an article names on the web through the core (http or https, nothing of
  // the agent's sent along, at most `maxBytes`). `done` gets its bytes, or none when the fetch
  // failed (the agent is not told and no account is touched); on the main thread, only while
  // `context` lives. At most kPictureFetches run at once in the whole program, on the picture
  // pool, oldest first; a fetch whose context is gone before its turn is never made.
  void fetchArticleImage(const QUrl& url, uint64_t maxBytes, QObject* context,
                         std::function<void(std::optional<QByteArray> bytes)> done);

  // ---- Context and assistant (context.cpp) ----
  // The customer's earlier sessions and related articles, on the open conversation's account.
  // Replies are used only while that same conversation is open.
  void loadContext(int64_t sessionId);
  // Calls `into` with the assistant's suggestion while `context` lives and the same
  // conversation is still open.
  void aiSuggest(QObject* context, std::function<void(const QString& suggestion)> into);
  void aiSummarize();

  // ---- Canned responses and departments (management.cpp) ----
  // Each runs on `accountKey` (the account a dialog captured when it opened), else on the
  // resolved account; without that account's client nothing happens. The reload after a save
  // or delete uses the same account.
  using AccountChoice = std::optional<QString>;
  // How a save or delete ended, for the dialog that started it: none after success (the reload
  // has started), else the error's text. Given a `done`, the model calls it exactly once while
  // `context` lives (at once, with "Das Konto ist nicht angemeldet.", when the account has no
  // client) and then shows no error message of its own; once `context` is gone, a failure goes
  // to errorMessage as without a `done`. A refused token signs the account out either way,
  // unless it was cleared or signed in anew meanwhile.
  using ManageDone = std::function<void(const std::optional<QString>& error)>;
  void loadCanned(const AccountChoice& accountKey = std::nullopt);
  void saveCanned(int64_t id, const QString& shortcut, const QString& title, const QString& body,
                  const QString& category, const AccountChoice& accountKey = std::nullopt,
                  QObject* context = nullptr, ManageDone done = {});
  void deleteCanned(int64_t id, const AccountChoice& accountKey = std::nullopt,
                    QObject* context = nullptr, ManageDone done = {});
  void loadDepartments(const AccountChoice& accountKey = std::nullopt);
  void saveDepartment(int64_t id, const QString& name, const QString& description, bool isActive,
                      int64_t sortOrder, bool autoAssign,
                      const AccountChoice& accountKey = std::nullopt, QObject* context = nullptr,
                      ManageDone done = {});
  void deleteDepartment(int64_t id, const AccountChoice& accountKey = std::nullopt,
                        QObject* context = nullptr, ManageDone done = {});
  void loadDeptMembers(int64_t departmentId, const AccountChoice& accountKey = std::nullopt);
  void saveDeptMembers(int64_t departmentId, const QList<int64_t>& userIds,
                       const AccountChoice& accountKey = std::nullopt, QObject* context = nullptr,
                       ManageDone done = {});

 Q_SIGNALS:
  void phaseChanged();
  void errorMessageChanged();
  void busyChanged();
  void meByAccountChanged();
  void statusByAccountChanged();
  void themeAccentHexChanged();
  void listTypeChanged();
  void sessionsChanged();
  void queueCountChanged();
  void statsChanged();
  void sessionsLoadingChanged();
  void selectedChanged();
  void messagesChanged();
  void linkStatesChanged();
  void isOnlineChanged();
  void accountsChanged();
  void addingAccountChanged();
  void kbArticlesChanged();
  void kbSelectedChanged();
  void kbLoadingChanged();
  void kbVotedIdsChanged();
  void ctxHistoryChanged();
  void ctxKbChanged();
  void aiSummaryChanged();
  void aiBusyChanged();
  void cannedListChanged(const QString& accountKey);
  void departmentsChanged(const QString& accountKey);
  void deptMembersChanged();
  void displayKeyChanged();
  void tokenKeysChanged();
  void reauthAccountChanged();
  void freigabeChanged();
  void freigabeAbgelaufenChanged();
  void freigabeBestaetigtChanged();
  void handyMoeglichChanged();
  void codeFeldChanged();
  void codeAbsagenChanged();
  void loadingAttachmentsChanged();
  void deviceNotificationsAllowedChanged();
  // A reply or note was not sent: the composer can restore the text.
  void sendFailed(const QString& accountKey, int64_t sessionId, const QString& text, bool asNote);
  // A file was not uploaded.
  void uploadFailed(const QString& accountKey, int64_t sessionId, const QString& fileName);
  void failedUploadsChanged();
  // Derived values, emitted whenever one of their inputs changed their value.
  void meChanged();
  void kbAvailableChanged();
  void assignInScopeChanged();
  void agentStatusChanged();
  void uniformStatusChanged();
  void scopeLabelChanged();
  void connectedAccountsChanged();
  void scopedConnectedAccountsChanged();
  void resolvedKeyChanged();
  void resolvedAccountLabelChanged();

 private:
  friend class SessionModelPrivate;
  friend struct SessionModelProbe;  // tests

  // Lifecycle. `restoredKey` names the account a restore is for (none for a sign-in); an
  // Unauthorized profile answer clears exactly that account. `finished` runs when the sequence
  // ended, however it ended.
  void afterAuth(ClientPtr client, const QString& baseUrl, const QString& token,
                 const std::optional<QString>& restoredKey, std::function<void()> finished = {});
  // Its steps, each handing over to the next: the profile's answer, the account adopted, the
  // main screen shown, the theme's answer, then the signed-in account's work.
  void authProfileLoaded(const std::shared_ptr<AuthRun>& run,
                         const Outcome<bindings::FfiMe>& profile);
  void adoptSignedInAccount(AuthRun& run, const bindings::FfiMe& me);
  void authMainEntered(const std::shared_ptr<AuthRun>& run, bool entered);
  void authThemeLoaded(const std::shared_ptr<AuthRun>& run,
                       const Outcome<bindings::FfiTheme>& theme);
  void startSignedInWork(const std::shared_ptr<AuthRun>& run);
  // Waits out the splash time since construction, then shows the main screen and calls `then`;
  // when `stillWanted` no longer holds at that moment, only `then(false)` runs.
  void enterMain(std::function<bool()> stillWanted, std::function<void(bool entered)> then);
  // Shows the error; Unauthorized clears the local sign-in of `accountKey` when one is given.
  void handle(const CallError& error, const std::optional<QString>& accountKey = std::nullopt);
  // handle without showing the error (its text went to the caller).
  void signOutIfRefused(const CallError& error, const std::optional<QString>& accountKey);
  // Once per run: a credential store that cannot keep anything on this system is logged and
  // shown to the agent.
  void reportCredentialStoreUnusable();

  // Accounts.
  bindings::FfiAccountsProtocol& accountStore();
  void persistAccounts();
  void refreshTokenKeys();
  void migrateSingleAccountIfNeeded();
  // Whether the settings hold an account list or the single account of an older version.
  bool anyAccountStored() const;
  QList<bindings::FfiAccount> scopedAccounts();
  ClientPtr client() const;
  QString accountKeyFor(const bindings::FfiSession& session) const;
  void selectAccountForArticle(int64_t articleId);
  void clearLocal(const QString& key);

  // Sign-in.
  void anmeldungFehlgeschlagen(const CallError& error);
  void freigabeAbfragen(const bindings::FfiApproval& approval);
  void freigabeErteilt(ClientPtr client, const QString& baseUrl, const QString& token);

  // Conversation.
  // Opens the session; `adoptRecord`: the fetch's record of it replaces `session`.
  void openRecord(const QString& accountKey, const bindings::FfiSession& session, bool adoptRecord);
  void mutate(std::function<void(bindings::FfiClientProtocol&)> action);
  // Uploads into (account, session) with that account's client; a failure is kept.
  void startUpload(const QString& accountKey, int64_t sessionId, const QString& path,
                   const QString& fileName);
  // Fetches the messages of `sessionId` under `accountKey` into `messages` while that is still
  // the open conversation; `adoptRecord` also replaces `selected` with the reply's record, which
  // is owed until one is taken. Without `retried` a failure is shown; a retry tells `retried`
  // whether it was answered and shows nothing.
  void fetchConversation(const QString& accountKey, int64_t sessionId, bool adoptRecord,
                         std::function<void(bool ok)> retried = {});
  // `latest`: the answer of the newest fetch of the record, which settles what is owed.
  void takeFetched(const QString& accountKey, int64_t sessionId, bool adoptRecord, bool latest,
                   bindings::FfiGetSession got);
  // Fetches the open conversation of `accountKey` again when its record is owed and no fetch of
  // it is under way (a poll or live event of that account, the context asked for); false when
  // none started. `fetched` as `retried` above.
  bool retryOwedRecord(const QString& accountKey, std::function<void(bool ok)> fetched = {});

  // Session list and statistics. `urgent`: the agent waits for the load, which never waits out
  // the spacing of background reloads (live events, polls, catch-ups). With `account`, the load
  // asks only that account of the display scope (its live link's event), nothing when it is not
  // in the scope. `raising`: its answers may raise notices; a load for a live event holds what
  // they changed instead (see NoticeTable).
  void loadSessions(bool signaling, bool urgent, std::function<void()> finished,
                    const QString& account = {}, bool raising = true);
  void loadStats(bool urgent, const QString& account = {});
  // A load asks its accounts at once, each through the account's coalescing gate, which
  // launches the calls; loads that have all their answers end.
  void startListCall(const QString& accountKey);
  void endListCall(const QString& accountKey, const std::shared_ptr<ListRun>& run);
  void publishListLoads(const QList<std::shared_ptr<ListLoad>>& ended);
  void startStatsCall(const QString& accountKey);
  void endStatsCall(const QString& accountKey, const std::shared_ptr<const StatsRun>& run);
  // Publishing the list of `scope` (session_list.cpp): in place, or merged anew; each returns
  // the notices of what changed.
  void publishList(const QList<bindings::FfiAccount>& scope);
  bool canPlace(const QList<ListContribution>& contributions, const QStringList& scope) const;
  QList<LocalNotice> placeAnswers(const QList<ListContribution>& contributions);
  QList<LocalNotice> mergeList(const QList<ListContribution>& contributions);
  void publishStatsLoads(const QList<std::shared_ptr<StatsLoad>>& ended);

  // Management: one change at the server for the chosen account (the captured one, else the
  // resolved one); success runs `reload` for that account when given, a failure is reported
  // for it: to `done` while `context` lives (see ManageDone), else as errorMessage.
  void manage(const AccountChoice& accountKey,
              std::function<void(bindings::FfiClientProtocol&)> change,
              void (SessionModel::*reload)(const AccountChoice&) = nullptr,
              QObject* context = nullptr, ManageDone done = {});

  // Links. A start hands over step by step: the profile when it is not known yet, the push
  // configuration, then the socket or polling. A step of a start that is no longer the
  // account's latest does nothing.
  void startLink(const bindings::FfiAccount& account);
  bool isCurrentLink(const LinkStart& start) const;
  void linkProfileLoaded(const LinkStart& start, const Outcome<bindings::FfiMe>& me);
  void fetchPushConfig(const LinkStart& start);
  void pushConfigLoaded(const LinkStart& start, const Outcome<bindings::FfiPushConfig>& config);
  void openSocket(const LinkStart& start, const QString& relayUrl);
  // A live link's events, delivered through its mailbox.
  void linkConnectedChanged(const QString& accountKey, bool connected);
  void linkSessionChanged(const QString& accountKey);
  // `label` and `host` name the account in a notification.
  void linkMessageReceived(const QString& accountKey, const QString& label, const QString& host,
                           int64_t sessionId, const bindings::FfiMessage& message);
  void pollDueAccounts();
  // `fetched` (when given) learns whether the poll succeeded; nothing when no poll started.
  void pollOpenConversation(const QString& accountKey, std::function<void(bool ok)> fetched = {});
  void pollList();
  // After a failed poll or list load: the account's factor goes up by `raisedBackoff`.
  void raiseBackoff(const QString& accountKey);
  // Drops the account's link: closes its mailbox, stops its socket off the main thread, removes
  // its bridge and state.
  void stopLink(const QString& accountKey);
  // Drops every link (shutdown).
  void stopAllLinks();
  // A live link went down: the last-message times of its sessions are kept to compare with.
  void noteLinkDown(const QString& accountKey);
  // A live link is up again after being down: what came meanwhile is fetched and notified.
  void catchUpLink(const QString& accountKey);
  // The two halves of a catch-up, each tried again while the link stays up until it succeeds;
  // `round` names the reconnection they belong to.
  void catchUpConversation(const QString& accountKey, quint64 round);
  void catchUpList(const QString& accountKey, quint64 round);
  void retryCatchUp(const QString& accountKey, quint64 round, bool chatOpen,
                    std::function<void()> again);
  // The open conversation's poll base: the highest id a fetch brought for it.
  void noteFetchedMessages(const QString& accountKey, int64_t sessionId,
                           const QList<bindings::FfiMessage>& fetched);

  // Presence: `finished` runs after the last account answered.
  void loadStatus(std::function<void()> finished = {});

  std::unique_ptr<SessionModelPrivate> d;
};

}  // namespace varnel::app::model
