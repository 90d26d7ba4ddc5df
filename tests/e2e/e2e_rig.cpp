/*
 * Runs the support program in process against three fake servers and checks what reaches the
 * agent. The constructor prepares servers, stored accounts and tokens before it builds the shell,
 * and start() waits until links and session list are ready. After that inject() and newSession()
 * act on a server and record what they did, and ledgerFaults() compares these records with the
 * model's messages and sessions and with the posted notifications. settle() repeats the comparison
 * on a hurried clock until no fault is left. The waits pump the event loop, since the model and
 * the views work on this same thread.
 */
#include "e2e_rig.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "bindings/functions.h"
#include "fakes/core_test_hooks.h"
#include "model/bg_call.h"
#include "model/bounded_lane.h"
#include "model/keys.h"
#include "model/model_environment.h"
#include "model/session_model.h"
#include "model_probe.h"
#include "platform/keychain.h"
#include "platform/notification_payload.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_view.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

namespace varnel::e2e {

using app::model::LinkState;
using app::model::SessionModel;
using namespace std::chrono_literals;

namespace {

// Indexed by ServerRole, so the order must stay live, polled, TLS. The label also becomes part of
// each injected message body.
const char* const kLabels[kServers] = {"Live", "Abfrage", "Sicher"};

}  // namespace

// Real time keeps running under the offset: after jump(6s) the clock reads 6000 ms more than the
// steady clock and goes on from there. A negative jump makes it step back.
Millis JumpClock::now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch()) +
         Millis(offset_.load());
}

// The shell comes last because its environment holds pointers to the members set up before it. The
// generator has a fixed seed, so the same calls draw the same servers, sessions and moments in
// each run.
E2eRig::E2eRig()
    : settings_(dir_.filePath(QStringLiteral("support.conf")), QSettings::IniFormat),
      push_(registrar_, notifier_),
      pool_(app::model::makeCallPool()),
      writePool_(app::model::makeCallPool()),
      picturePool_(app::model::makeLanePool(app::model::kPictureFetches)),
      random_(20261216) {
  // A ping every second, so a silent link is noticed within two; reconnect waits of at most a
  // second; a stalled handshake given up after three.
  testing::setSocketTiming(1000ms, 1000ms, 3000ms);
  // In ServerRole order: only the middle server has its relay off, which is why linkFaults()
  // expects polling there.
  const testing::FakeServerOptions options[kServers] = {
      {.tls = false, .relay = true}, {.tls = false, .relay = false}, {.tls = true, .relay = true}};
  QList<QJsonObject> stored;
  for (int i = 0; i < kServers; ++i) {
    ServerSlot& slot = slots_[i];
    slot.server = std::make_unique<testing::FakeServer>(options[i]);
    if (options[i].tls) testing::trustTestAuthority(slot.server->ca_pem());
    slot.baseUrl = app::bindings::normalizeBaseUrl(QString::fromStdString(slot.server->base_url()));
    // The 1 is the same number that storedAccount() gets below. The key must equal the one the
    // model builds, because tokens, link states and session rows are looked up by it.
    slot.key = slot.baseUrl + QStringLiteral("#1");
    slot.label = QString::fromLatin1(kLabels[i]);
    slot.host = app::model::serverHost(slot.baseUrl);
    stored.append(testing::storedAccount(slot.baseUrl, 1, slot.label, QStringLiteral("anna")));
    // The token has to be in the keychain before the shell starts, so that the accounts come up
    // signed in. The destructor removes these items again.
    keychain_.set(QString::fromStdString(slot.server->issue_token("anna")),
                  app::platform::tokenItemName(slot.key));
  }
  settings_.setValue("support.accounts", testing::storeText(stored, slots_[kLive].key));
  settings_.sync();

  app::model::ModelEnvironment env;
  env.core = &core_;
  env.keychain = &keychain_;
  env.settings = &settings_;
  env.network = &network_;
  env.push = &push_;
  env.clock = &clock_;
  env.timers = &timers_;
  env.pool = pool_.get();
  env.writePool = writePool_.get();
  env.picturePool = picturePool_.get();
  // Reads the member at each call, so setForeground() takes effect without building the
  // environment anew.
  env.appActive = [this] { return foreground_; };
  // The model's diagnostic lines, for a failing run: VARNEL_E2E_TRACE=1.
  env.log = [trace = qEnvironmentVariableIsSet("VARNEL_E2E_TRACE")](const QString& line) {
    if (trace) qInfo("%s", qPrintable(line));
  };
  env.deviceName = [] { return QStringLiteral("e2e-rechner"); };
  env.attachmentDirectory = [this] { return dir_.filePath(QStringLiteral("Anhaenge")); };
  app::views::ShellOptions shellOptions;
  shellOptions.autostartDirectory = dir_.filePath(QStringLiteral("autostart"));
  shellOptions.program = dir_.filePath(QStringLiteral("bin/varnel-support"));
  shell_ = std::make_unique<app::views::Shell>(env, shellOptions);
}

// The order matters. The shell goes first, unless a test has already called quit(), then the
// servers are told to answer again, and only then are the pools waited for: waitForDone() has no
// time limit here, and a call stuck on a hanging server would block it.
E2eRig::~E2eRig() {
  hurry(false);
  if (shell_) quit();
  // Calls still waiting on a server that was told to hang end once it answers.
  for (ServerSlot& slot : slots_) {
    slot.server->control_post("/__control/hang", {{"hang", false}});
    slot.server->clear_faults();
  }
  writePool_->waitForDone();
  pool_->waitForDone();
  picturePool_->waitForDone();
  for (ServerSlot& slot : slots_) keychain_.remove(app::platform::tokenItemName(slot.key));
}

// Needs a living shell: after quit() the pointer is null, so neither this nor the checks built on
// it may be called.
SessionModel& E2eRig::model() const {
  return shell_->model();
}

QString E2eRig::start() {
  shell_->start();
  // The splash stays 5 s after launch on the model's clock: let that pass at once.
  clock_.jump(6s);
  const bool main = waitFor(
      [&] {
        // The main phase alone is not enough, as the later steps need all three accounts
        // connected.
        return model().phase() == SessionModel::Phase::main &&
               model().connectedAccounts().size() == kServers;
      },
      30000);
  if (!main) return QStringLiteral("the main view with three accounts did not come");
  model().setDisplay(std::nullopt);
  model().selectTab(QStringLiteral("all"));
  const bool linked = waitFor([&] { return linkFaults().isEmpty(); }, 30000);
  if (!linked) return linkFaults();
  const bool listed = waitFor(
      [&] {
        // Counts distinct account keys and not rows: ten sessions of one server still give 1, so
        // the list counts as loaded only when each server has contributed a row.
        QSet<QString> keys;
        for (const auto& row : model().sessions()) keys.insert(row.accountKey);
        return keys.size() == kServers && !model().sessionsLoading();
      },
      30000);
  if (!listed) return QStringLiteral("the list of \"Alle\" did not load");
  return {};
}

// The time covers both the shutdown and the destruction of the shell.
qint64 E2eRig::quit() {
  QElapsedTimer timer;
  timer.start();
  shell_->shutdown();
  shell_.reset();
  return timer.elapsed();
}

bool E2eRig::openConversation(int server, int64_t sessionId) {
  const QString key = slots_[server].key;
  model().openById(sessionId, key);
  const bool opened = waitFor(
      [&] {
        // The account key is compared as well because the servers share session ids such as 102. A
        // session without messages would run into the time limit.
        const auto& selected = model().selected();
        return selected && selected->id == sessionId && model().selectedAccountKey() == key &&
               !model().messages().isEmpty();
      },
      20000);
  // Set only on success. ledgerFaults() takes this pair as the conversation in view, so after a
  // failed attempt the earlier pair still stands.
  if (opened) open_ = std::pair(server, sessionId);
  return opened;
}

bool E2eRig::typeAndSend(const QString& text) {
  auto* view = shell_->mainWindow().findChild<app::views::ConversationView*>();
  if (view == nullptr) return false;
  QWidget* edit = view->composer()->edit();
  edit->setFocus();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
  // An empty draft shows that the composer accepted the text, not that the server has it yet.
  return view->composer()->draft().isEmpty();
}

Injected E2eRig::inject(int server, int64_t sessionId) {
  Injected entry;
  entry.server = server;
  entry.sessionId = sessionId;
  // The running number makes each body unique, for example "Kundin an Live, Nachricht 1". The
  // ledger finds messages and notifications by body text, so two equal bodies would look like a
  // duplicate.
  entry.body =
      QStringLiteral("Kundin an %1, Nachricht %2").arg(slots_[server].label).arg(++sequence_);
  const nlohmann::json reply = slots_[server].server->control_post(
      "/__control/customer_message",
      {{"session_id", sessionId}, {"body", entry.body.toStdString()}});
  entry.messageId = reply["message"]["id"].get<int64_t>();
  entry.record = reply["message"];
  ledger_.append(entry);
  return entry;
}

int64_t E2eRig::newSession(int server) {
  const QString name = QStringLiteral("Neue Kundin %1").arg(++sequence_);
  const nlohmann::json reply = slots_[server].server->control_post(
      "/__control/session", {{"customer_name", name.toStdString()},
                             {"status", "queue"},
                             {"message", "Hallo, ist jemand da?"}});
  const auto id = reply["session"]["id"].get<int64_t>();
  // Kept apart from ledger_: the session is checked only for being listed, and its first message
  // is not looked for.
  newSessions_.append({server, id});
  return id;
}

void E2eRig::injectRandomly(int count, Millis window, QList<int> servers) {
  // The sessions every server has from the start; new ones are only checked to be listed.
  static const int64_t kSessions[] = {102, 103, 104, 105};
  // Both bounds are inclusive, hence size minus one. The list of servers must not be empty.
  std::uniform_int_distribution<qsizetype> pickServer(0, servers.size() - 1);
  std::uniform_int_distribution<int> pickSession(0, 3);
  std::uniform_int_distribution<long long> pickMoment(0, window.count());
  QList<long long> moments;
  for (int i = 0; i < count; ++i) moments.append(pickMoment(random_));
  // Sorted so that one pass can send them in time order, waiting for each moment in turn.
  std::sort(moments.begin(), moments.end());
  QElapsedTimer timer;
  timer.start();
  for (const long long moment : moments) {
    while (timer.elapsed() < moment) pump(10);
    const int server = servers.at(pickServer(random_));
    // A draw of 0 out of 0 to 3 adds a new session in about one of four turns, up to six over the
    // rig's whole life. It comes on top of the message, so `count` messages are sent in any case.
    if (pickSession(random_) == 0 && newSessions_.size() < 6) newSession(server);
    inject(server, kSessions[pickSession(random_)]);
  }
  while (timer.elapsed() < window.count()) pump(10);
}

void E2eRig::hurry(bool on) {
  if (!on) {
    hurrying_.reset();
    return;
  }
  // A second call while on keeps the running timer, so the speed does not double.
  if (hurrying_) return;
  auto* timer = new QTimer;
  timer->setInterval(500);
  // Fires only while the event loop runs. Turning hurry off stops the jumps but leaves the clock
  // as far ahead as it got.
  QObject::connect(timer, &QTimer::timeout, [this] { clock_.jump(30s); });
  timer->start();
  hurrying_.reset(timer);
}

// The time is an upper limit: the call returns earlier when no events are left, so callers loop
// against their own timer.
void E2eRig::pump(int ms) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

QString E2eRig::linkFaults() const {
  QStringList faults;
  for (int i = 0; i < kServers; ++i) {
    if (forgotten_.contains(i)) continue;
    const LinkState want = i == kPolled ? LinkState::polling : LinkState::up;
    const auto state = model().linkStates().constFind(slots_[i].key);
    // An account with no entry at all counts as a fault too, just like one in the wrong state.
    if (state == model().linkStates().cend() || *state != want) {
      faults << QStringLiteral("%1: link not %2")
                    .arg(slots_[i].label, app::model::linkStateText(want));
    }
  }
  return faults.join(QLatin1Char('\n'));
}

// Looks at the present state without waiting, so it can be asked again and again. `signedOut`
// changes only which accounts are expected. Messages and new sessions of a server are left out
// only after forgetServer().
QString E2eRig::ledgerFaults(const std::optional<int>& signedOut) const {
  QStringList faults;
  SessionModel& m = model();

  QSet<QString> expectedKeys;
  for (int i = 0; i < kServers; ++i) {
    if (!signedOut || *signedOut != i) expectedKeys.insert(slots_[i].key);
  }
  QSet<QString> signedIn;
  for (const auto& account : m.connectedAccounts()) signedIn.insert(account.key);
  if (signedIn != expectedKeys) faults << QStringLiteral("signed-in accounts differ");

  // The open conversation: each injected message once, in the order sent; no id twice.
  if (open_) {
    QList<QString> bodies;
    QSet<int64_t> ids;
    for (const auto& message : m.messages()) {
      if (ids.contains(message.id)) faults << QStringLiteral("message %1 twice").arg(message.id);
      ids.insert(message.id);
      bodies.append(message.body.value_or(QString()));
    }
    // Position of the previous ledger entry in the conversation. With positions 3, 5, 4 the third
    // entry is reported, since 4 is less than 5. A missing or doubled message is reported by its
    // count and leaves the position alone.
    qsizetype last = -1;
    for (const Injected& entry : ledger_) {
      if (entry.server != open_->first || entry.sessionId != open_->second) continue;
      if (forgotten_.contains(entry.server)) continue;
      const qsizetype count = bodies.count(entry.body);
      if (count != 1) {
        faults << QStringLiteral("\"%1\" %2 times in the conversation").arg(entry.body).arg(count);
        continue;
      }
      const qsizetype at = bodies.indexOf(entry.body);
      if (at < last) faults << QStringLiteral("\"%1\" out of order").arg(entry.body);
      last = at;
    }
  }

  // Notifications by (server host, session).
  QHash<QString, QList<QString>> notified;
  for (const auto& posted : notifier_.posted) notified[posted.identifier].append(posted.body);
  QHash<QString, QList<Injected>> bySession;
  for (const Injected& entry : ledger_) {
    if (forgotten_.contains(entry.server)) continue;
    // Built with the same function whose result the notifications carry as identifier, so both
    // maps share their keys. Each list here has at least one entry, which first() and last() below
    // depend on.
    bySession[app::platform::notificationIdentifier(slots_[entry.server].host, entry.sessionId)]
        .append(entry);
  }
  for (auto it = bySession.cbegin(); it != bySession.cend(); ++it) {
    const QList<QString> bodies = notified.value(it.key());
    const Injected& first = it.value().first();
    const bool isOpen = open_ && open_->first == first.server && open_->second == first.sessionId;
    for (const Injected& entry : it.value()) {
      // An older message may have been notified once or not at all, as a newer one can take its
      // place; only more than once is a fault.
      const qsizetype count = bodies.count(entry.body);
      if (isOpen && count > 0) {
        faults << QStringLiteral("\"%1\" notified for the open conversation").arg(entry.body);
      } else if (count > 1) {
        QStringList titles;
        for (const auto& posted : notifier_.posted) {
          if (posted.body == entry.body) titles << posted.title;
        }
        faults << QStringLiteral("\"%1\" notified %2 times (as %3)")
                      .arg(entry.body)
                      .arg(count)
                      .arg(titles.join(QStringLiteral(", ")));
      }
    }
    // With messages 1 and 2 in a session, a notice for 2 alone passes, while a notice for 1 alone
    // is reported as the latest notified 0 times.
    if (!isOpen && bodies.count(it.value().last().body) != 1) {
      faults << QStringLiteral("latest \"%1\" notified %2 times (notices there: %3)")
                    .arg(it.value().last().body)
                    .arg(bodies.count(it.value().last().body))
                    .arg(bodies.join(QStringLiteral(" | ")));
    }
  }

  for (const auto& created : newSessions_) {
    const int server = created.first;
    const int64_t id = created.second;
    if (forgotten_.contains(server)) continue;
    const bool listed =
        std::any_of(m.sessions().cbegin(), m.sessions().cend(), [&](const auto& row) {
          // Key and id together, since another server may list a session with the same id.
          return row.accountKey == slots_[server].key && row.session.id == id;
        });
    if (!listed)
      faults << QStringLiteral("new session %1 of %2 not listed").arg(id).arg(slots_[server].label);
  }
  return faults.join(QLatin1Char('\n'));
}

// Waits for the links as well as the ledger. Since linkFaults() skips only forgotten servers, a
// signed-out one should also be passed to forgetServer(). On return hurry is off, even if the test
// had turned it on before.
QString E2eRig::settle(int timeoutMs, const std::optional<int>& signedOut) {
  hurry(true);
  const auto faults = [&] {
    const QString links = linkFaults();
    const QString ledger = ledgerFaults(signedOut);
    return links.isEmpty() ? ledger : ledger.isEmpty() ? links : links + u'\n' + ledger;
  };
  waitFor([&] { return faults().isEmpty(); }, timeoutMs);
  hurry(false);
  // Asked afresh after the wait, so the result describes the state at the end.
  QString left = faults();
  // Added only to a result that already has faults, so an empty string still means success. The
  // trace covers the polled account alone.
  if (!left.isEmpty() && qEnvironmentVariableIsSet("VARNEL_E2E_TRACE")) {
    auto& d = app::model::SessionModelProbe::d(model());
    left += QStringLiteral("\n[trace] loop %1, seen %2, lastPoll %3, now %4, backoff %5")
                .arg(d.pollLoop.has_value())
                .arg(d.published.rows.size())
                .arg(d.lastPoll.value(slots_[kPolled].key).count())
                .arg(clock_.now().count())
                .arg(d.pollBackoff.value(slots_[kPolled].key));
    for (const auto& row : std::as_const(d.sessions)) {
      if (row.accountKey != slots_[kPolled].key) continue;
      left += QStringLiteral("\n[trace] %1 listed %2 seen %3 state %4")
                  .arg(row.session.id)
                  .arg(row.session.lastMessageAt.value_or(QStringLiteral("-")))
                  .arg([&] {
                    // Finds the published row of the same session, to set its last seen message
                    // beside the listed one; "?" means there is none.
                    for (const auto& published : std::as_const(d.published.rows)) {
                      if (published.accountKey != row.accountKey ||
                          published.session.id != row.session.id) {
                        continue;
                      }
                      const app::model::SeenMessage seen =
                          app::model::seenMessage(published.session);
                      return seen.time + QLatin1Char('|') + seen.text.value_or(QString());
                    }
                    return QStringLiteral("?");
                  }())
                  .arg(int(d.linkStates.value(row.accountKey)));
    }
  }
  return left;
}

}  // namespace varnel::e2e
