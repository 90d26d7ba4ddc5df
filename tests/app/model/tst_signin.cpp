// Password sign-in, the two-step reaction table, attempt ids, code trimming, the approval poller
// and pairing, driven by fake clients on fake time.
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <mutex>

#include "bindings/errors.h"
#include "fakes/model_test_environment.h"
#include "fakes/unusable_keychain.h"
#include "model/session_model.h"
#include "model_probe.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiApproval;
using varnel::app::bindings::FfiAuth;
using varnel::app::bindings::FfiPairOutcome;
using varnel::app::bindings::FfiTwoFactorState;
using varnel::app::platform::Keychain;
using varnel::app::platform::SecretServiceKeychain;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

// Equals the base address the model gives its clients: tests type "support.example.com" or
// "Support.Example.com/", and both must normalize to this string. Otherwise the fake client
// fetched under this key would never receive the calls.
const QString kServer = QStringLiteral("https://support.example.com");
using State = FfiTwoFactorState;

// Everything that differs between two approvals is derived from the id, so approval("A") carries
// "APRA" as its last field. That field is what the poller later sends in place of a typed code,
// which lets a test tell whose poll it sees.
FfiApproval approval(const QString& id, uint32_t expiresIn = 60) {
  return FfiApproval{id,
                     42,
                     QStringLiteral("42"),
                     QStringLiteral("12345678"),
                     QStringLiteral("1234 5678"),
                     QStringLiteral("vrn-approve:") + id,
                     expiresIn,
                     QStringLiteral("APR") + id};
}

// The default detail "Servertext" is the text the reaction table expects in errorMessage(), so a
// changed default has to be changed there as well.
FfiApiError twoFactor(State::Value state, const QString& detail = QStringLiteral("Servertext")) {
  return FfiApiError(FfiTwoFactorState{std::move(state)}, detail);
}
FfiApiError approvalRequired(const QString& id, uint32_t expiresIn = 60) {
  return twoFactor(State::ApprovalRequired{approval(id, expiresIn)});
}
FfiApiError network() {
  return FfiApiError(FfiApiError::Kind::Network, QStringLiteral("Netzwerkfehler"));
}
// The answer a row of the reaction table names.
FfiApiError errorNamed(const QString& name) {
  // The flag is true here, while the tests that start from a code request use Required{false}. The
  // row that follows such a start with this answer still expects handyMoeglich() to be false, so
  // the flag alone must not raise it.
  if (name == "required") return twoFactor(State::Required{true});
  if (name == "approvalRequired") return approvalRequired("B");
  if (name == "invalid") return twoFactor(State::Invalid{});
  if (name == "notSetUp") return twoFactor(State::NotSetUp{});
  if (name == "approvalPending") return twoFactor(State::ApprovalPending{});
  if (name == "approvalDenied") return twoFactor(State::ApprovalDenied{});
  if (name == "approvalExpired") return twoFactor(State::ApprovalExpired{});
  if (name == "phoneSetupRequired") return twoFactor(State::PhoneSetupRequired{});
  if (name == "totpNotAllowed") return twoFactor(State::TotpNotAllowed{});
  if (name == "throttled") return twoFactor(State::Throttled{});
  // Any name not listed above ends here, including a misspelled one. The table's "loginFailed" row
  // relies on this fallback.
  return FfiApiError(FfiApiError::Kind::LoginFailed, QStringLiteral("Servertext"));
}
FfiAuth auth(const QString& token) {
  FfiAuth a{};
  a.token = token;
  return a;
}

// The answers of a fake client's authLogin, in order (the last one repeats); one call can be held
// until release(). Thread-safe: the model calls from the pool.
class AuthScript {
 public:
  explicit AuthScript(std::shared_ptr<FakeClient> client) : client_(std::move(client)) {
    // Registered in the constructor body, when all members, the gate included, are already
    // initialized and next() can run from another thread.
    client_->on("authLogin", [this]() -> std::any { return next(); });
  }
  // Opens the gate before the members go, so that no pool thread is left waiting on a held call.
  ~AuthScript() { release(); }
  // Answers are queued and consumed one per call. If a step is added after the last one has begun
  // to repeat, that last one is given once more before the new step is reached.
  void then(std::any value) {
    push([value] { return value; });
  }
  void thenFail(FfiApiError error) {
    push([error]() -> std::any { throw error; });
  }
  // The call with this number (1-based, all calls counted) waits until release().
  void holdCall(int number) {
    // Set this before the call in question starts. The number counts from the first authLogin of
    // the test, so the first poll after one sign-in is call 2.
    std::lock_guard guard(lock_);
    holdAt_ = number;
  }
  void release() {
    std::lock_guard guard(lock_);
    // A promise can be fulfilled only once, and a second set_value() would throw. The flag lets a
    // test, the fixture and the destructor each call release(). Once open, the gate stays open, so
    // a later holdCall() no longer blocks.
    if (!released_) {
      released_ = true;
      gate_.set_value();
    }
  }

 private:
  void push(std::function<std::any()> step) {
    std::lock_guard guard(lock_);
    steps_.append(std::move(step));
  }
  // Picks the answer under the lock but waits and runs it outside. Waiting with the lock held
  // would deadlock, because release() needs the same lock to open the gate. As the step is chosen
  // before the wait, a held call keeps its place in the script even if other calls overtake it.
  std::any next() {
    std::function<std::any()> step;
    std::shared_future<void> wait;
    {
      std::lock_guard guard(lock_);
      const int number = ++calls_;
      if (number == holdAt_) wait = held_;
      // Two steps A and B answer A, B, B, B: a step is removed only while another follows it. With
      // no script at all the call returns an empty std::any.
      step = steps_.isEmpty() ? std::function<std::any()>([] { return std::any(); })
                              : (steps_.size() > 1 ? steps_.takeFirst() : steps_.first());
    }
    // The future is valid only if this call was the held one; the others go straight to their
    // answer.
    if (wait.valid()) wait.wait();
    return step();
  }

  std::shared_ptr<FakeClient> client_;
  std::mutex lock_;
  QList<std::function<std::any()>> steps_;
  int calls_ = 0;
  // Calls are numbered from 1, so -1 matches none and nothing is held by default.
  int holdAt_ = -1;
  bool released_ = false;
  std::promise<void> gate_;
  // Must stay below gate_: members are initialized in declaration order and this one takes its
  // future from the promise. It is shared because next() copies it for the waiting thread.
  std::shared_future<void> held_ = gate_.get_future().share();
};

// The fields of one logged authLogin call: user, device, platform, code ("-" for none), attempt.
QStringList authArgs(const FakeClient& client, int index) {
  // Only authLogin entries are collected, so the index ignores other calls such as "me".
  QStringList calls;
  for (const QString& call : client.calls()) {
    if (call.startsWith(QStringLiteral("authLogin("))) calls.append(call);
  }
  // Negative indexes count from the end: with two calls, -1 becomes 1, the latest.
  if (index < 0) index += calls.size();
  // A missing call gives an empty list, and value(n) on it gives an empty string rather than a
  // crash. Two missing calls would therefore compare equal, so tests should also check that a call
  // was there.
  if (index < 0 || index >= calls.size()) return {};
  QString call = calls[index];
  // Drops the 10 characters of "authLogin(" and the closing bracket, 11 in all. The split
  // afterwards relies on no argument containing a comma followed by a blank, which would shift the
  // later fields.
  call = call.mid(10, call.size() - 11);
  return call.split(QStringLiteral(", "));
}

// One model on fake core, clock and credential store, with its scripted client. Queue the answers
// first, then call signIn() and move time with tick().
struct Fixture {
  ModelTestEnvironment env;
  std::unique_ptr<SessionModel> model;
  std::shared_ptr<FakeClient> client = env.core.client(kServer);
  AuthScript script{client};

  // `keychain`: the credential store instead of env.keychain.
  explicit Fixture(Keychain* keychain = nullptr) {
    // Set before the model is built. The poll times in the tests, such as nothing at 1999 ms and a
    // poll at 2000 ms, are worked out from this value.
    env.core.pollIntervalMs = 2000;
    ModelEnvironment e = env.env();
    // The model gets a bare pointer, so a keychain passed in has to be declared before the fixture
    // and outlive it.
    if (keychain != nullptr) e.keychain = keychain;
    model = std::make_unique<SessionModel>(e);
    // Past the splash time, so a sign-in enters the main screen at once.
    env.clock.advance(10s);
  }
  // Runs before any member is destroyed, so a test that fails while a call is held still lets the
  // pool thread finish.
  ~Fixture() { script.release(); }
  SessionModelPrivate& d() { return SessionModelProbe::d(*model); }
  void signIn(const std::optional<QString>& code = std::nullopt) {
    model->loginPassword(QStringLiteral("support.example.com"), QStringLiteral("anna"),
                         QStringLiteral("geheim"), code);
    env.settle();
  }
  // Counts every authLogin call, the sign-in itself included: after one sign-in and no poll it is
  // 1.
  int polls() const { return client->callCount("authLogin"); }
  // The poller starts its next interval only after an answer, so a test ticks once per expected
  // poll. One jump of 20 s would not stand for ten polls.
  void tick(Millis step) {
    env.clock.advance(step);
    env.settle();
  }
};

}  // namespace

// Each test builds its own Fixture, queues server answers in its script, submits credentials and
// then compares the model's public state with the calls the fake client logged. The first answer
// usually puts the model into a starting state, and the next one is the reaction under test.
// Poller tests advance the fake clock by hand, so their poll counts and deadlines are exact. Where
// a race matters, a call is held, the model is changed in the meantime, and the call is then
// released.
class SignInTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reactionTable_data() {
    QTest::addColumn<bool>("fromApproval");  // else from a code request
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("freigabeId");  // "" for none
    QTest::addColumn<bool>("codeFeld");
    QTest::addColumn<bool>("handy");
    QTest::addColumn<bool>("abgelaufen");
    QTest::addColumn<int>("absagen");
    QTest::addColumn<bool>("message");  // errorMessage becomes the detail, else stays none
    QTest::addColumn<bool>("reset");    // the attempt was forgotten

    // From a pending approval A: handy true, code field hidden.
    QTest::newRow("required shows the code field, handy kept")
        << true << "required"
        << "" << true << true << false << 0 << true << false;
    // The second answer carries approval B, so the id must change from A to B while no message
    // appears: a new approval is not an error to show.
    QTest::newRow("approval required replaces the approval silently")
        << true << "approvalRequired"
        << "B" << false << true << false << 0 << false << false;
    // The only answer in the table that raises codeAbsagen().
    QTest::newRow("invalid counts a rejection")
        << true << "invalid"
        << "" << true << true << false << 1 << true << false;
    QTest::newRow("not set up hides the code field")
        << true << "notSetUp"
        << "" << false << true << false << 0 << true << false;
    QTest::newRow("approval pending drops the approval")
        << true << "approvalPending"
        << "" << false << true << false << 0 << true << false;
    // The only row with reset true: credentials and attempt id are both dropped, so a further
    // sign-in would begin a new attempt.
    QTest::newRow("approval denied resets the attempt")
        << true << "approvalDenied"
        << "" << false << false << false << 0 << true << true;
    // The approval stays in place with only its expired flag raised.
    QTest::newRow("approval expired keeps the approval, no message")
        << true << "approvalExpired"
        << "A" << false << true << true << 0 << false << false;
    QTest::newRow("phone setup required hides the code field")
        << true << "phoneSetupRequired"
        << "" << false << true << false << 0 << true << false;
    QTest::newRow("totp not allowed offers the phone and the code field")
        << true << "totpNotAllowed"
        << "" << true << true << false << 0 << true << false;
    QTest::newRow("throttled drops the approval")
        << true << "throttled"
        << "" << false << true << false << 0 << true << false;
    // An error outside the two-step states must leave approval A and the flags as they were.
    QTest::newRow("other errors only show their text")
        << true << "loginFailed"
        << "A" << false << true << false << 0 << true << false;

    // From a code request: code field shown, handy false.
    QTest::newRow("code request: required keeps handy false")
        << false << "required"
        << "" << true << false << false << 0 << true << false;
    // Read together with the same answer from an approval: there the code field stays hidden, here
    // it stays shown. The pair proves that the answer leaves the field alone instead of setting
    // it.
    QTest::newRow("code request: pending keeps the code field")
        << false << "approvalPending"
        << "" << true << false << false << 0 << true << false;
    // The starting answer left "Servertext" in errorMessage(). Expecting no message here shows
    // that the old text is cleared, not merely that none is added.
    QTest::newRow("code request: expired keeps the code field")
        << false << "approvalExpired"
        << "" << true << false << true << 0 << false << false;
    QTest::newRow("code request: throttled keeps the code field")
        << false << "throttled"
        << "" << true << false << false << 0 << true << false;
    // Unlike the other rows of this group, this answer turns handyMoeglich() on, so it ends in the
    // same state from either start.
    QTest::newRow("code request: totp not allowed raises handy")
        << false << "totpNotAllowed"
        << "" << true << true << false << 0 << true << false;
  }
  void reactionTable() {
    QFETCH(bool, fromApproval);
    QFETCH(QString, answer);
    QFETCH(QString, freigabeId);
    QFETCH(bool, codeFeld);
    QFETCH(bool, handy);
    QFETCH(bool, abgelaufen);
    QFETCH(int, absagen);
    QFETCH(bool, message);
    QFETCH(bool, reset);

    Fixture f;
    // The first answer builds the starting state and the second is the one the row names. Both
    // must be queued before signIn().
    f.script.thenFail(fromApproval ? approvalRequired("A") : twoFactor(State::Required{false}));
    f.script.thenFail(errorNamed(answer));
    f.signIn();
    // Checks the starting state first, so a failure there is not mistaken for a wrong reaction to
    // the second answer.
    QCOMPARE(f.model->freigabe().has_value(), fromApproval);
    QCOMPARE(f.model->codeFeld(), !fromApproval);
    QCOMPARE(f.model->errorMessage().has_value(), !fromApproval);
    // The same credentials again: the second answer.
    f.signIn();

    // No approval is mapped to an empty string to match the column, which cannot hold a missing
    // value.
    QCOMPARE(f.model->freigabe() ? f.model->freigabe()->id : QString(), freigabeId);
    QCOMPARE(f.model->codeFeld(), codeFeld);
    QCOMPARE(f.model->handyMoeglich(), handy);
    QCOMPARE(f.model->freigabeAbgelaufen(), abgelaufen);
    QCOMPARE(f.model->codeAbsagen(), absagen);
    QCOMPARE(f.model->errorMessage(), message ? std::optional<QString>(QStringLiteral("Servertext"))
                                              : std::optional<QString>());
    // Credentials and attempt id must be kept or dropped together; one without the other would
    // break the next sign-in's comparison.
    QCOMPARE(!f.d().zugang.has_value(), reset);
    QCOMPARE(!f.d().anmeldeVersuch.has_value(), reset);
    QVERIFY(!f.model->busy());
    QCOMPARE(f.model->phase(), SessionModel::Phase::onboarding);
  }

  void attemptIds_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("same");
    QTest::newRow("same credentials") << "Support.Example.com/"
                                      << "anna"
                                      << "geheim" << true;
    QTest::newRow("same server written with scheme") << "https://support.example.com"
                                                     << "anna"
                                                     << "geheim" << true;
    QTest::newRow("other password") << "Support.Example.com/"
                                    << "anna"
                                    << "geheim2" << false;
    // Only the case of the first letter differs. Host names are compared without case, user names
    // are not.
    QTest::newRow("other user name") << "Support.Example.com/"
                                     << "Anna"
                                     << "geheim" << false;
    QTest::newRow("other server") << "other.example.com"
                                  << "anna"
                                  << "geheim" << false;
  }
  void attemptIds() {
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, same);

    Fixture f;
    f.script.thenFail(twoFactor(State::Required{false}));
    const auto other = f.env.core.client(QStringLiteral("https://other.example.com"));
    // A different server is reached through a different client, so it needs its own answer and
    // keeps its own call log.
    other->fail("authLogin", twoFactor(State::Required{false}));

    f.model->loginPassword(QStringLiteral("Support.Example.com/"), QStringLiteral("anna"),
                           QStringLiteral("geheim"));
    f.env.settle();
    QCOMPARE(f.env.core.madeClients.last().baseUrl, kServer);
    const QString first = authArgs(*f.client, 0).value(4);
    // Also guards the comparison below: had no call been logged, the id would be empty and two
    // empty ids would count as the same.
    QCOMPARE(first.size(), 32);

    f.model->loginPassword(server, user, password);
    f.env.settle();
    // The second call went to the first client if that now has two calls, otherwise to the other
    // server's client. Index -1 takes the latest call there.
    const auto second = authArgs(f.client->callCount("authLogin") == 2 ? *f.client : *other, -1);
    QCOMPARE(second.value(4) == first, same);
    QCOMPARE(second.value(0), user);
  }

  void aResetGivesANewAttempt() {
    Fixture f;
    f.script.thenFail(twoFactor(State::Required{false}));
    f.signIn();
    // Without this line the second sign-in would reuse the id, as the "same credentials" row of
    // attemptIds shows.
    f.model->anmeldungZuruecksetzen();
    f.signIn();
    QVERIFY(authArgs(*f.client, 0).value(4) != authArgs(*f.client, 1).value(4));
  }

  void codes_data() {
    QTest::addColumn<QString>("code");  // "<none>" for no code
    QTest::addColumn<QString>("sent");  // "-" for none
    QTest::newRow("blanks and tabs around") << QString(" \t123456\t ") << "123456";
    // A code that is blank after trimming is sent as no code at all, not as an empty one.
    QTest::newRow("only blanks and tabs") << QString(" \t ") << "-";
    QTest::newRow("empty") << QString("") << "-";
    QTest::newRow("none") << QString("<none>") << "-";
    QTest::newRow("inner blank kept") << QString("12 34") << "12 34";
    // A no-break space in front and an em space behind: trimming covers Unicode spaces, not just
    // the ASCII blank and tab.
    QTest::newRow("unicode spaces trimmed") << QStringLiteral("\u00a0123456\u2003") << "123456";
    // The trailing blank goes but the leading line break stays, so a plain QString::trimmed(),
    // which also removes line breaks, would fail this row.
    QTest::newRow("line breaks are no blanks") << QStringLiteral("\n123456 ") << "\n123456";
  }
  void codes() {
    QFETCH(QString, code);
    QFETCH(QString, sent);
    Fixture f;
    f.script.thenFail(twoFactor(State::Invalid{}));
    f.model->loginPassword(kServer, QStringLiteral(" anna "), QStringLiteral(" pw "),
                           code == "<none>" ? std::nullopt : std::optional<QString>(code));
    f.env.settle();
    const QStringList args = authArgs(*f.client, 0);
    QCOMPARE(args.value(3), sent);
    // User name as typed; device name and platform per call.
    QCOMPARE(args.value(0), QStringLiteral(" anna "));
    QCOMPARE(args.value(1), QStringLiteral("testrechner"));
    QCOMPARE(args.value(2), QStringLiteral("mac"));
    // Only the code is trimmed. Blanks in a password may belong to it, so it is stored exactly as
    // typed.
    QCOMPARE(f.d().zugang->password, QStringLiteral(" pw "));
  }

  void aSecondSubmissionWhileBusyStartsNothing() {
    Fixture f;
    // Keeps the first call unanswered, so the model is certain to be busy when the second
    // submission arrives.
    f.script.holdCall(1);
    f.script.thenFail(twoFactor(State::Invalid{}));
    QSignalSpy busy(f.model.get(), &SessionModel::busyChanged);
    f.model->loginPassword(kServer, QStringLiteral("anna"), QStringLiteral("geheim"), "123456");
    QVERIFY(f.model->busy());
    f.model->loginPassword(kServer, QStringLiteral("anna"), QStringLiteral("geheim"), "123456");
    // Text of the wrong kind is rejected at once, even while a sign-in runs, and must neither end
    // nor restart it.
    f.model->redeemQR(QStringLiteral("hello"));
    QCOMPARE(*f.model->errorMessage(),
             QStringLiteral("Falscher QR-Typ (erwartet vrnpair-support://\u2026)"));
    f.script.release();
    f.env.settle();
    QCOMPARE(f.polls(), 1);
    QCOMPARE(f.model->codeAbsagen(), 1);
    // One change to true and one to false. More would mean that the second submission had started
    // a run of its own.
    QCOMPARE(busy.count(), 2);
    QVERIFY(!f.model->busy());
  }

  void successEndsInTheMainScreenAndForgetsTheAttempt() {
    Fixture f;
    f.script.then(auth(QStringLiteral("tok-1")));
    f.client->answer("me", profile(7, QStringLiteral("anna")));
    QList<bool> busy;
    // Records the values and not just the number of signals, so a wrong order would show.
    connect(f.model.get(), &SessionModel::busyChanged, this, [&] { busy.append(f.model->busy()); });
    f.signIn();
    QCOMPARE(f.model->phase(), SessionModel::Phase::main);
    QCOMPARE(busy, (QList<bool>{true, false}));
    QVERIFY(!f.d().zugang && !f.d().anmeldeVersuch);
    // The key joins the normalized server and the user id from the "me" answer, here 7. The login
    // name plays no part in it.
    QCOMPARE(f.env.keychain.get(QStringLiteral("token.") + kServer + QStringLiteral("#7")),
             std::optional<QString>("tok-1"));
  }

  // Without libsecret a sign-in cannot be kept: the agent is told once per run, the log names
  // the reason. A store that refuses one item (a dismissed unlock prompt) stays silent.
  void aSignInThatCannotBeKeptIsToldOnce_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("libsecret missing")
        << "without library" << std::optional<QString>(kSignInsNotKept)
        << QStringList{signInsNotKeptLog(QLatin1String(kMissingSecretLibrary))};
    QTest::newRow("no Secret Service")
        << "without service" << std::optional<QString>(kSignInsNotKeptWithoutService)
        << QStringList{signInsNotKeptLog(kNoSecretService)};
    QTest::newRow("item refused") << "refusing" << std::optional<QString>() << QStringList();
  }
  void aSignInThatCannotBeKeptIsToldOnce() {
    QFETCH(QString, store);
    QFETCH(std::optional<QString>, message);
    QFETCH(QStringList, log);
    SecretServiceKeychain withoutLibrary = keychainWithoutLibrary();
    MemoryKeychain refusing;
    // The store refuses every write in both remaining cases. What separates them is unusableAs,
    // set below for the missing service only: a store that reports itself unusable is told to the
    // agent, a single refusal is not.
    refusing.failSets = true;
    if (store == "without service") {
      refusing.unusableAs =
          Keychain::Unusable{Keychain::Unusable::Cause::serviceMissing, kNoSecretService};
    }
    // Both stores are declared above the fixture, so they outlive the model that points to them.
    Fixture f(store == "without library" ? static_cast<Keychain*>(&withoutLibrary) : &refusing);
    f.script.then(auth(QStringLiteral("tok-1")));
    f.client->answer("me", profile(7, QStringLiteral("anna")));
    f.signIn();
    QCOMPARE(f.model->phase(), SessionModel::Phase::main);
    QCOMPARE(f.model->errorMessage(), message);
    QCOMPARE(f.env.logLines.filter(QStringLiteral("Schlüsselbund")), log);
    // The next sign-in of the run is not told again.
    f.model->clearError();
    // The message was cleared just before, so a second notice would be seen. The log is compared
    // as a whole list again, which would catch a repeated line.
    f.signIn();
    QCOMPARE(f.model->phase(), SessionModel::Phase::main);
    QVERIFY(!f.model->errorMessage());
    QCOMPARE(f.env.logLines.filter(QStringLiteral("Schlüsselbund")), log);
  }

  void wrongQrTextOnlySetsTheMessage() {
    Fixture f;
    QSignalSpy busy(f.model.get(), &SessionModel::busyChanged);
    QSignalSpy phase(f.model.get(), &SessionModel::phaseChanged);
    f.model->redeemQR(QStringLiteral("hello"));
    QCOMPARE(f.model->errorMessage(), std::optional<QString>(QStringLiteral(
                                          "Falscher QR-Typ (erwartet vrnpair-support://\u2026)")));
    // Gives a wrongly started task the chance to show itself before the signal counts are checked.
    f.env.settle();
    QVERIFY(!f.model->busy());
    QCOMPARE(busy.count(), 0);
    QCOMPARE(phase.count(), 0);
    // The text is refused before a client for any server is made.
    QVERIFY(f.env.core.madeClients.isEmpty());
  }

  void aRefusedPairingShowsItsTextAndKeepsNothing() {
    Fixture f;
    f.env.core.pairing = []() -> FfiPairOutcome {
      throw FfiApiError(FfiApiError::Kind::Unauthorized, QStringLiteral("Abgelehnt"));
    };
    const QString link = QStringLiteral("vrnpair-support://127.0.0.1:1/") + QString(64, 'a') +
                         QStringLiteral("/QUJDRA");
    // The link is parsed by the core, so the test is skipped where that parser does not take the
    // sample. Otherwise redeemQR() would stop at the wrong-type message and never reach the
    // pairing.
    if (!f.env.core.parsePairingUri(link)) QSKIP("sample link not accepted by this core");
    f.model->redeemQR(link);
    QVERIFY(f.model->busy());
    f.env.settle();
    QVERIFY(!f.model->busy());
    QCOMPARE(f.model->errorMessage(), std::optional<QString>("Abgelehnt"));
    QCOMPARE(f.model->phase(), SessionModel::Phase::onboarding);
  }

  // ---- The approval poller ----

  void pollsOneIntervalAfterEachAnswerUntilTheDeadline() {
    // Timeline in seconds after the approval: polls at 2 and 4, the answer to the second held
    // until 7, the next poll at 9, then one every 2 s. The held answer moves the polls to odd
    // seconds, so none falls exactly on the deadline.
    Fixture f;
    f.script.thenFail(approvalRequired("A", 60));
    f.script.thenFail(twoFactor(State::ApprovalPending{}));
    f.script.thenFail(network());
    f.script.thenFail(twoFactor(State::ApprovalPending{}));
    f.signIn();
    QVERIFY(f.model->freigabe());
    QVERIFY(!f.model->errorMessage());
    QVERIFY(!f.model->busy());

    f.tick(1999ms);
    QCOMPARE(f.polls(), 1);
    f.tick(1ms);
    QCOMPARE(f.polls(), 2);
    // The poll sends the approval's own "APR" value where a typed code would go, under the attempt
    // id of the first sign-in.
    QCOMPARE(authArgs(*f.client, 1).value(3), QStringLiteral("APRA"));
    QCOMPARE(authArgs(*f.client, 1).value(4), authArgs(*f.client, 0).value(4));

    // Network failures and pending answers keep it going; the next poll waits for the answer.
    f.script.holdCall(3);
    // Plain advance() and waitForCall() instead of tick(), because the held answer leaves the call
    // open and there is nothing to settle yet.
    f.env.clock.advance(2000ms);
    QVERIFY(f.client->waitForCall("authLogin", 3));
    f.env.clock.advance(3000ms);  // 7 s after the approval, answer still out
    f.script.release();
    f.env.settle();
    // The interval runs from the answer at 7 s, not from the poll at 4 s: nothing at 8.999 s, a
    // poll at 9 s.
    f.tick(1999ms);
    QCOMPARE(f.polls(), 3);
    f.tick(1ms);  // 9 s
    QCOMPARE(f.polls(), 4);
    QVERIFY(!f.model->errorMessage());

    // Deadline 70 s after the approval: the polls at 11, 13, ... 69 s go out, the check after
    // the answer at 71 s gives up.
    for (int second = 11; second <= 69; second += 2) f.tick(2000ms);
    QVERIFY(!f.model->freigabeAbgelaufen());
    // From 11 to 69 in steps of 2 makes 30 polls, on top of the 4 before.
    QCOMPARE(f.polls(), 4 + 30);
    f.tick(2000ms);  // 71 s
    QVERIFY(f.model->freigabeAbgelaufen());
    const int polls = f.polls();
    // Long enough for 15 more intervals, so a poller still alive would show in the count.
    f.tick(30s);
    QCOMPARE(f.polls(), polls);
    // The expired attempt keeps its credentials and id for the next sign-in.
    QVERIFY(f.d().zugang && f.d().anmeldeVersuch);
    QVERIFY(f.model->freigabe());
  }

  void givesUpAtTheFirstCheckAtOrAfterSeventySeconds() {
    Fixture f;
    f.script.thenFail(approvalRequired("A", 60));
    f.script.thenFail(twoFactor(State::ApprovalPending{}));
    f.signIn();
    for (int i = 0; i < 34; ++i) f.tick(2000ms);  // checks at 2 .. 68 s
    QVERIFY(!f.model->freigabeAbgelaufen());
    // Here each answer comes at once and the polls stay on even seconds, so one lands exactly on
    // 70 s, which is 60 s of validity plus 10 s. The limit includes that moment. The poll itself
    // still goes out, hence 35 polls after the sign-in.
    f.tick(2000ms);  // 70 s
    QVERIFY(f.model->freigabeAbgelaufen());
    QCOMPARE(f.polls(), 1 + 35);
  }

  void anApprovedPollSignsInWithBusyUntilAfterAuthEnds() {
    Fixture f;
    f.script.thenFail(approvalRequired("A"));
    f.script.then(auth(QStringLiteral("tok-phone")));
    f.client->answer("me", profile(3, QStringLiteral("clara")));
    // Stops the sign-in between the approved poll and the profile, the moment in which busy must
    // already be true and the approval already gone.
    f.client->hold("me");
    f.signIn();

    QList<bool> bestaetigt;
    connect(f.model.get(), &SessionModel::freigabeBestaetigtChanged, this,
            [&] { bestaetigt.append(f.model->freigabeBestaetigt()); });
    f.env.clock.advance(2000ms);
    QVERIFY(f.env.waitFor([&] { return f.client->callCount("me") == 1; }));
    // The confirmation goes up and down again before "me" is answered, so it does not last until
    // the main screen.
    QCOMPARE(bestaetigt, (QList<bool>{true, false}));
    QVERIFY(f.model->busy());
    QVERIFY(!f.model->freigabe());
    QVERIFY(!f.d().freigabeTask);
    f.client->release("me");
    f.env.settle();
    QCOMPARE(f.model->phase(), SessionModel::Phase::main);
    QVERIFY(!f.model->busy());
    QCOMPARE(f.env.core.madeClients.last().baseUrl, kServer);
  }

  // The poll is already on its way when the poller is stopped, so its answer cannot be prevented,
  // only ignored.
  void aLateAnswerOfAStoppedPollerChangesNothing_data() {
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("approved");  // else a refusal
    QTest::newRow("approved after code instead of phone") << "codeStattHandy" << true;
    QTest::newRow("refused after code instead of phone") << "codeStattHandy" << false;
    QTest::newRow("approved after reset") << "reset" << true;
    QTest::newRow("approved after the model ended") << "end" << true;
    QTest::newRow("refused after the model ended") << "end" << false;
  }
  void aLateAnswerOfAStoppedPollerChangesNothing() {
    QFETCH(QString, stop);
    QFETCH(bool, approved);
    Fixture f;
    f.script.thenFail(approvalRequired("A"));
    if (approved) {
      f.script.then(auth(QStringLiteral("tok-late")));
    } else {
      // Invalid is chosen because it would leave a trace: a late refusal that got through would
      // raise codeAbsagen() to 1.
      f.script.thenFail(twoFactor(State::Invalid{}));
    }
    f.signIn();
    f.script.holdCall(2);
    f.env.clock.advance(2000ms);
    QVERIFY(f.client->waitForCall("authLogin", 2));

    QSignalSpy bestaetigt(f.model.get(), &SessionModel::freigabeBestaetigtChanged);
    if (stop == "codeStattHandy") {
      f.model->codeStattHandy();
      QVERIFY(f.d().freigabeTask);  // the cancelled handle stays
    } else if (stop == "reset") {
      f.model->anmeldungZuruecksetzen();
    } else {
      // Destroys the model while its call is still out. From here on f.model is null, which is why
      // the test returns before the checks on the model.
      f.model.reset();
    }
    f.script.release();
    f.env.settle();
    // Five poll intervals, enough to reveal a poller that survived.
    f.tick(10s);
    // Asking for the profile is the step after an accepted sign-in, so no such call means that the
    // late token was not used.
    QCOMPARE(f.client->callCount("me"), 0);
    QCOMPARE(f.polls(), 2);
    if (!f.model) return;
    QCOMPARE(bestaetigt.count(), 0);
    QCOMPARE(f.model->phase(), SessionModel::Phase::onboarding);
    QCOMPARE(f.model->codeAbsagen(), 0);
    QVERIFY(!f.model->errorMessage());
    QVERIFY(!f.model->busy());
    QCOMPARE(f.model->codeFeld(), stop == "codeStattHandy");
  }

  void aSecondApprovalStartsAFreshPoller() {
    Fixture f;
    f.script.thenFail(approvalRequired("A", 60));
    // B is valid for a shorter time than A, so the test can tell whose deadline is applied: B's
    // ends 40 s after B arrived, A's would end 68 s after that.
    f.script.thenFail(approvalRequired("B", 30));
    f.script.thenFail(twoFactor(State::ApprovalPending{}));
    f.signIn();
    f.tick(2000ms);  // A's poll answers with B
    QCOMPARE(f.model->freigabe()->id, QStringLiteral("B"));
    QVERIFY(!f.model->freigabeAbgelaufen());
    f.tick(1999ms);
    QCOMPARE(f.polls(), 2);
    f.tick(1ms);
    QCOMPARE(f.polls(), 3);
    QCOMPARE(authArgs(*f.client, 2).value(3), QStringLiteral("APRB"));
    // One poller only, with B's deadline: 40 s after B arrived.
    for (int i = 0; i < 18; ++i) f.tick(2000ms);  // 38 s
    // 18 ticks give 18 polls. Had A's poller kept running beside B's, there would be more.
    QCOMPARE(f.polls(), 3 + 18);
    QVERIFY(!f.model->freigabeAbgelaufen());
    f.tick(2000ms);
    QVERIFY(f.model->freigabeAbgelaufen());
  }

  void renewAndBackToPhone_data() {
    QTest::addColumn<bool>("backToPhone");
    QTest::newRow("renew") << false;
    QTest::newRow("back to phone") << true;
  }
  void renewAndBackToPhone() {
    QFETCH(bool, backToPhone);
    Fixture f;
    // Without credentials nothing happens.
    if (backToPhone) {
      f.model->zurueckZumHandy();
    } else {
      f.model->freigabeErneuern();
    }
    f.env.settle();
    QCOMPARE(f.polls(), 0);

    f.script.thenFail(approvalRequired("A"));
    f.script.thenFail(twoFactor(State::ApprovalPending{}));
    f.signIn();
    // Keeps the old handle, since the model may replace its own. The flag inside is read below to
    // see that this poller was cancelled.
    const auto oldTask = f.d().freigabeTask;
    if (backToPhone) f.model->codeStattHandy();
    if (backToPhone) {
      f.model->zurueckZumHandy();
    } else {
      f.model->freigabeErneuern();
    }
    QVERIFY(oldTask->load());
    QVERIFY(f.model->busy());
    QVERIFY(!f.model->codeFeld());
    f.env.settle();
    QCOMPARE(f.polls(), 2);
    // No code is sent, so this is a new request and not a poll, which would have carried "APRA".
    // The attempt id stays the same.
    QCOMPARE(authArgs(*f.client, 1).value(3), QStringLiteral("-"));
    QCOMPARE(authArgs(*f.client, 1).value(4), authArgs(*f.client, 0).value(4));
    // The stopped poller makes no further call; the new request's answer decides.
    f.tick(2000ms);
    QCOMPARE(f.polls(), 2);
    // The answer to the new request was ApprovalPending, which drops the approval.
    QVERIFY(!f.model->freigabe());
  }
};

// Runs the tests with a plain core application, without a GUI. The generated moc code is included
// below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(SignInTest)
#include "tst_signin.moc"
