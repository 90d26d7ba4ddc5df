// The session model's stored state and the helpers its concern files share.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "bindings/ffi_accounts.h"
#include "bindings/ffi_client.h"
#include "bindings/ffi_web_socket.h"
#include "bindings/listener.h"
#include "bindings/records.h"
#include "model/bg_call.h"
#include "model/bounded_lane.h"
#include "model/clock.h"
#include "model/coalescing_gate.h"
#include "model/link_mailbox.h"
#include "model/link_state.h"
#include "model/list_model.h"
#include "model/model_environment.h"
#include "model/notice_table.h"
#include "model/poll_rules.h"
#include "model/published_list.h"
#include "model/session_model.h"
#include "model/socket_lane.h"

namespace varnel::app::model {

// A background list or statistics call of an account (for a live event, a poll, a catch-up)
// starts no sooner than this after the account's previous one.
inline constexpr Millis kReloadSpacing{1000};

// All members are used on the main thread only.
class SessionModelPrivate {
 public:
  SessionModelPrivate(SessionModel* owner, ModelEnvironment environment);
  ~SessionModelPrivate();

  SessionModel* q;
  ModelEnvironment env;
  // Receiver of every continuation; dropped by shutdown, so nothing comes back after it.
  std::unique_ptr<QObject> gate;
  // The web pictures of every article page, on their own pool (a child of the gate); none
  // without that pool.
  QPointer<BoundedLane> pictures;
  bool shutDown = false;

  // Constants.
  const QString platform = QStringLiteral("mac");
  Millis launchedAt{0};
  // Asked of the core when a view first needs them: the start makes no core call.
  std::optional<bindings::FfiLoginTexts> anmeldeTexte;

  // Published state (initial values as the views expect them). The lists share their rows with
  // their list models: read them through std::as_const (or constFirst, constLast), since a
  // non-const access copies the whole list.
  SessionModel::Phase phase = SessionModel::Phase::onboarding;
  std::optional<QString> errorMessage;
  // The offer and the message it was made with: it holds only while that message shows.
  std::optional<std::pair<QString, SessionModel::ErrorOffer>> errorOffer;
  bool busy = false;
  QMap<QString, bindings::FfiMe> meByAccount;
  QMap<QString, QString> statusByAccount;
  // Presence writes per account: how many were started, and how many still wait for the server.
  // A presence read that overlaps one would bring back the code from before it.
  QMap<QString, quint64> statusWritesStarted;
  QMap<QString, int> statusWritesPending;
  std::optional<QString> themeAccentHex;
  QString listType = QStringLiteral("mine");
  QList<SessionRow> sessions;
  int64_t queueCount = 0;
  std::optional<bindings::FfiStats> stats;
  bool sessionsLoading = false;
  std::optional<bindings::FfiSession> selected;
  QList<bindings::FfiMessage> messages;
  QMap<QString, LinkState> linkStates;
  bool isOnline = true;
  QList<bindings::FfiAccount> accounts;
  bool addingAccount = false;
  QList<AccountArticle> kbArticles;
  std::optional<bindings::FfiKbArticle> kbSelected;
  bool kbLoading = false;
  QSet<QString> kbVotedIds;  // article keys
  QList<bindings::FfiSession> ctxHistory;
  QList<AccountArticle> ctxKb;
  std::optional<QString> aiSummary;
  bool aiBusy = false;
  QMap<QString, QList<bindings::FfiCannedResponse>> cannedLists;  // per account key
  QMap<QString, QList<bindings::FfiDepartment>> departmentLists;  // per account key
  std::optional<DepartmentMembersOf> deptMembers;
  std::optional<QString> displayKey;
  QSet<QString> tokenKeys;
  std::optional<bindings::FfiAccount> reauthAccount;
  std::optional<bindings::FfiApproval> freigabe;
  bool freigabeAbgelaufen = false;
  bool freigabeBestaetigt = false;
  bool handyMoeglich = false;
  bool codeFeld = false;
  int codeAbsagen = 0;
  QSet<int64_t> loadingAttachments;
  std::optional<bool> deviceNotificationsAllowed;
  // Kept for the life of the model: a sign-out does not drop them.
  QList<SessionModel::FailedUpload> failedUploads;

  // Plain state.
  int sessionsLoadingCount = 0;
  // Session list and statistics loads asked for so far.
  quint64 listLoadsAsked = 0;
  quint64 statsLoadsAsked = 0;
  // Per account: the list call in flight and the loads waiting for it or the one after it.
  // Under a stream of live events an account's list reloads at most once per spacing.
  CoalescingGate<std::shared_ptr<ListLoad>> listGate{
      kReloadSpacing, *env.clock, *env.timers, gate.get(),
      [this](const QString& key) { q->startListCall(key); }};
  // Each account's last list answer not published yet.
  QHash<QString, std::shared_ptr<ListRun>> listRuns;
  // The published list and what it was made of.
  PublishedList published;
  // The same for statistics.
  CoalescingGate<std::shared_ptr<StatsLoad>> statsGate{
      kReloadSpacing, *env.clock, *env.timers, gate.get(),
      [this](const QString& key) { q->startStatsCall(key); }};
  QHash<QString, std::shared_ptr<const StatsRun>> statsAnswers;
  QMap<QString, SessionModel::ClientPtr> clients;
  QString selectedAccountKey;  // the open conversation's account
  QString articleAccountKey;   // the article sheet's account
  QMap<QString, std::shared_ptr<bindings::FfiWebSocketProtocol>> links;
  QMap<QString, std::shared_ptr<bindings::WsBridge>> linkBridges;
  // Each link's event mailbox; closed when the link is dropped.
  QMap<QString, std::shared_ptr<LinkMailbox>> linkMailboxes;
  // Per account: its sockets' starts and stops, in order, off the main thread.
  QMap<QString, std::shared_ptr<SocketLane>> socketLanes;
  // Raised by every link start and stop of an account: a link start whose generation is no
  // longer current does nothing more.
  QHash<QString, quint64> linkGenerations;
  QString activeKey;
  std::optional<SessionModel::PendingPushSession> pendingPushSession;
  std::optional<QString> anmeldeVersuch;
  std::optional<SessionModel::Zugang> zugang;
  // The approval poller's cancellation flag (the poller's handle); none when no poller runs.
  std::shared_ptr<std::atomic<bool>> freigabeTask;
  std::optional<TimerHandle> pollLoop;
  QMap<QString, Millis> lastPoll;
  QMap<QString, double> pollBackoff;
  // Live accounts whose socket went down and has not been up since.
  QSet<QString> linksDown;
  // Raised by every catch-up of an account: a retry of an earlier one does nothing more.
  QHash<QString, quint64> catchUpRounds;
  // What was learnt and notified of each session, live or from a list: one message is notified
  // once, whichever way it comes first. Bounded by the sessions the published list shows, plus a
  // few recent others per account (see NoticeTable).
  NoticeTable notices;
  QMap<QString, QString> kbArticleAccount;  // article key -> account key
  // The open conversation's whole record is owed: it was opened from a list row, which lacks the
  // customer's details, or an action changed it, and no fetch has brought it since. A failed or
  // dropped fetch leaves it owed; the next poll or live event of its account asks again, one
  // fetch at a time: `recordAsking` while the latest of the `recordFetches` is under way.
  bool recordOwed = false;
  bool recordAsking = false;
  quint64 recordFetches = 0;
  // The highest message id a fetch (getSession, pollMessages) brought for the conversation named
  // by fetchedFor (its session key); conversation polls ask for what follows it. Messages added
  // otherwise (the agent's own reply, live events) do not count: they may overtake unseen ones.
  QString fetchedFor;
  int64_t fetchedUpTo = 0;
  // Raised by every knowledge-base load and search: only the latest one publishes.
  quint64 kbRequest = 0;
  // Raised by every context load: only the latest one publishes.
  quint64 ctxRequest = 0;
  // Assistant requests under way; aiBusy while any runs.
  int aiRequests = 0;
  // The department whose members were asked for last: (account key, department id).
  std::optional<std::pair<QString, int64_t>> deptMembersAsked;
  std::shared_ptr<bindings::FfiAccountsProtocol> accountStore;
  // The stored account text could not be read; it was set aside and is not overwritten by an
  // empty store.
  bool storeTextUnreadable = false;
  // The agent was told that the credential store cannot keep sign-ins on this system.
  bool credentialStoreReported = false;
  // Raised when an account is cleared or gets a new client: outcomes of calls started for an
  // older generation are dropped.
  QHash<QString, quint64> generations;

  // List models (children of the model).
  SessionModel::ListModel<SessionRow>* sessionsModel;
  SessionModel::ListModel<bindings::FfiMessage>* messagesModel;
  SessionModel::ListModel<bindings::FfiAccount>* accountsModel;
  SessionModel::ListModel<bindings::FfiAccount>* connectedAccountsModel;
  SessionModel::ListModel<AccountArticle>* kbArticlesModel;
  SessionModel::ListModel<bindings::FfiSession>* ctxHistoryModel;
  SessionModel::ListModel<AccountArticle>* ctxKbModel;
  QMap<QString, SessionModel::ListModel<bindings::FfiCannedResponse>*> cannedListModels;
  QMap<QString, SessionModel::ListModel<bindings::FfiDepartment>*> departmentsModels;

  // ---- Writing published state ----
  using Signal = void (SessionModel::*)();

  // Writes `value` and announces it when it differs; then re-derives. True when it changed.
  template <typename T>
  bool set(T& field, T value, Signal signal) {
    if (field == value) return false;
    field = std::move(value);
    changed(signal);
    return true;
  }
  // Lists with their list model. Afterwards the field shares the list model's rows (equal by
  // then): one copy of a long list instead of two, and no second set of texts for the rows the
  // model kept.
  template <typename T>
  bool setList(QList<T>& field, QList<T> value, SessionModel::ListModel<T>* model, Signal signal) {
    // Let go of the shared rows first, or changing them would copy them all.
    field = QList<T>();
    const bool differs = model->setItems(value);
    field = model->items();
    if (differs) changed(signal);
    return differs;
  }
  template <typename T>
  void appendList(QList<T>& field, const QList<T>& rows, SessionModel::ListModel<T>* model,
                  Signal signal) {
    if (rows.isEmpty()) return;
    field = QList<T>();
    model->append(rows);
    field = model->items();
    changed(signal);
  }
  // Announces an in-place change (maps, sets) and re-derives.
  void changed(Signal signal);
  // Recomputes the derived values and announces those that changed.
  void refreshDerived();

  // ---- Background calls ----
  // Reads run on the call pool; every write the agent started (reply, note, upload, session
  // actions, presence, management, vote, sign-out) on a lane of their own, so they never queue
  // behind reloads, and quitting can wait for them alone.
  QThreadPool* readLane() const { return env.pool; }
  QThreadPool* writeLane() const { return env.writePool != nullptr ? env.writePool : env.pool; }

  // bgCall with the model as receiver: `done` is dropped once the model is gone or shut down.
  template <typename Work, typename DoneFn>
  void bgOn(QThreadPool* lane, Work work, DoneFn done) {
    if (gate == nullptr || lane == nullptr) return;
    bgCall(*lane, gate.get(), std::move(work), std::move(done));
  }
  template <typename Work, typename DoneFn>
  void bg(Work work, DoneFn done) {
    bgOn(readLane(), std::move(work), std::move(done));
  }
  // As bg, for a call made for one account: `done` is dropped when that account was cleared or
  // signed in anew meanwhile.
  template <typename Work, typename DoneFn>
  void bgForOn(QThreadPool* lane, const QString& accountKey, Work work, DoneFn done) {
    const quint64 started = generation(accountKey);
    bgOn(lane, std::move(work),
         [this, accountKey, started, done = std::move(done)](auto outcome) mutable {
           if (generation(accountKey) != started) return;
           done(std::move(outcome));
         });
  }
  template <typename Work, typename DoneFn>
  void bgFor(const QString& accountKey, Work work, DoneFn done) {
    bgForOn(readLane(), accountKey, std::move(work), std::move(done));
  }
  // An agent's write for one account, on the write lane. `done(outcome, current)` runs however
  // the account fared meanwhile (not once the model is gone or shut down); `current` is false
  // when the account was cleared or signed in anew since. Only what needs the account may then
  // be skipped: never the agent's input, nor the caller's answer.
  template <typename Work, typename DoneFn>
  void bgWriteFor(const QString& accountKey, Work work, DoneFn done) {
    const quint64 started = generation(accountKey);
    bgOn(writeLane(), std::move(work),
         [this, accountKey, started, done = std::move(done)](auto outcome) mutable {
           done(std::move(outcome), generation(accountKey) == started);
         });
  }
  // A main-thread task after the current one; dropped once the model is gone or shut down.
  void post(std::function<void()> task);
  quint64 generation(const QString& accountKey) const { return generations.value(accountKey); }
  void raiseGeneration(const QString& accountKey) { ++generations[accountKey]; }
  // The account a refused write signs out: its own while `current`; none once it was cleared or
  // signed in anew, whose new token was not the one refused.
  static std::optional<QString> refusedAccount(const QString& accountKey, bool current) {
    return current ? std::optional(accountKey) : std::nullopt;
  }

  // Appends the messages whose id `messages` does not hold yet (the relay also announces the
  // agent's own reply).
  void appendNewMessages(const QList<bindings::FfiMessage>& rows);
  // Whether (account key, session id) is the open conversation.
  bool isOpen(const QString& accountKey, int64_t sessionId) const {
    return selected && selected->id == sessionId && selectedAccountKey == accountKey;
  }
  // Forgets the canned responses, departments and members of a cleared account.
  void dropAccountLists(const QString& accountKey);

  // One diagnostic line (never a secret).
  void log(const QString& line) const;
  // The client of an account, or null.
  SessionModel::ClientPtr clientOf(const QString& accountKey) const {
    return clients.value(accountKey);
  }

 private:
  struct Derived {
    std::optional<bindings::FfiMe> me;
    bool kbAvailable = false;
    bool assignInScope = false;
    QString agentStatus = QStringLiteral("offline");
    std::optional<QString> uniformStatus;
    QString scopeLabel = QStringLiteral("alle Konten");
    QList<bindings::FfiAccount> connectedAccounts;
    QList<bindings::FfiAccount> scopedConnectedAccounts;
    std::optional<QString> resolvedKey;
    QString resolvedAccountLabel;
  };
  Derived derived_;
  bool deriving_ = false;
};

}  // namespace varnel::app::model
