// Presence of the signed-in accounts: loading, the optimistic set with its rollback.
#include <QSignalSpy>
#include <QTest>

#include "signed_in_accounts.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using namespace varnel::testing;

namespace {

// Wraps the text in a Forbidden error. Each test gives it a text of its own, so a later check of
// errorMessage() can tell which account's failure was shown.
FfiApiError refused(const QString& text) {
  return FfiApiError(FfiApiError::Kind::Forbidden, text);
}

}  // namespace

// Each test builds its own SignedInAccounts with two accounts, A and B, and scripts their clients
// with answer, fail or hold. It then drives the model and lets the environment settle before it
// looks at entries, signals and recorded calls.
class PresenceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // B gets an entry first, so that its failed read has something to lose: the entry must stay as
  // it was, and no error may be shown for it.
  void loadingAsksEveryScopedAccountAndKeepsFailedEntries() {
    SignedInAccounts s;
    SessionModel& model = *s.model;
    // Without an entry, status() reads as "offline", and so does a key that belongs to no account
    // here.
    QCOMPARE(model.status(kAccountA), QStringLiteral("offline"));
    QCOMPARE(model.status("https://nowhere.example#9"), QStringLiteral("offline"));
    model.setStatus("away", kAccountB);
    s.env.settle();
    s.client(kAccountA)->answer("statusGet", QStringLiteral("online"));
    s.client(kAccountB)->fail("statusGet", refused("Nein"));
    QSignalSpy agent(&model, &SessionModel::agentStatusChanged);
    bool finished = false;
    // The callback has to run even though one of the two reads fails.
    SessionModelProbe::loadStatus(model, [&] { finished = true; });
    s.env.settle();
    QVERIFY(finished);
    QCOMPARE(model.status(kAccountA), QStringLiteral("online"));
    QCOMPARE(model.status(kAccountB), QStringLiteral("away"));
    // The condensed status is the least available one, so online and away give away. The uniform
    // status has no value as soon as the accounts differ.
    QCOMPARE(model.agentStatus(), QStringLiteral("away"));
    QCOMPARE(model.uniformStatus(), std::nullopt);
    QVERIFY(!model.errorMessage());

    // A scope of one account asks only that one.
    model.setDisplay(kAccountA);
    // No loadStatus call is made here: the change of scope starts the read itself. A's count
    // therefore goes from 1 to 2, while B's stays at 1.
    s.env.settle();
    QCOMPARE(s.client(kAccountA)->callCount("statusGet"), 2);
    QCOMPARE(s.client(kAccountB)->callCount("statusGet"), 1);
    QCOMPARE(model.agentStatus(), QStringLiteral("online"));
    QCOMPARE(model.uniformStatus(), std::optional<QString>("online"));
    QVERIFY(agent.count() >= 1);
  }

  // Both rows matter because status() reads "offline" for a missing entry. Only a look into the
  // map shows whether the rollback removed the entry or left a made-up one behind.
  void aFailedTargetGetsItsOldEntryBack_data() {
    QTest::addColumn<std::optional<QString>>("before");
    QTest::newRow("had away") << std::optional<QString>("away");
    QTest::newRow("had no entry") << std::optional<QString>();
  }
  void aFailedTargetGetsItsOldEntryBack() {
    QFETCH(std::optional<QString>, before);
    SignedInAccounts s;
    SessionModel& model = *s.model;
    if (before) {
      model.setStatus(*before, kAccountB);
      s.env.settle();
    }
    // With "had away" B has already recorded one write, so later checks compare against this list
    // and not against an empty one.
    const QStringList earlierB = s.client(kAccountB)->calls();
    s.client(kAccountB)->fail("statusSet", refused("Status nicht erlaubt"));
    // Holding A's write keeps the run open at its first step, which lets the test see the
    // optimistic entries and the order of the writes.
    s.client(kAccountA)->hold("statusSet");
    // Without a key the choice goes to every account in scope, here A and B.
    model.setStatus("online");
    // Shown at once, before any server answered.
    QCOMPARE(model.status(kAccountA), QStringLiteral("online"));
    QCOMPARE(model.status(kAccountB), QStringLiteral("online"));
    QCOMPARE(model.uniformStatus(), std::optional<QString>("online"));
    // Waits until the write has reached A. Before that, B's unchanged call list would say nothing
    // about the order.
    QVERIFY(s.env.waitFor([&] { return s.client(kAccountA)->callCount("statusSet") == 1; }));
    // One after the other: B is asked only once A answered.
    QCOMPARE(s.client(kAccountB)->calls(), earlierB);
    s.client(kAccountA)->release("statusSet");
    s.env.settle();
    QCOMPARE(s.client(kAccountA)->calls(), QStringList{"statusSet(online)"});
    QCOMPARE(s.client(kAccountB)->calls(), earlierB + QStringList{"statusSet(online)"});
    // The rollback is per account: A's write succeeded, so A keeps the new status although B's
    // failed.
    QCOMPARE(model.statusByAccount().value(kAccountA), QStringLiteral("online"));
    QCOMPARE(model.statusByAccount().contains(kAccountB), before.has_value());
    if (before) QCOMPARE(model.status(kAccountB), *before);
    QCOMPARE(model.errorMessage(), std::optional<QString>("Status nicht erlaubt"));
  }

  // A read that overlaps a choice would bring back the code from before it.
  void aReadOverlappingAChoiceKeepsTheChoice_data() {
    QTest::addColumn<bool>(
        "readFirst");  // the read started before the choice, else during its write
    QTest::newRow("read, then choice") << true;
    QTest::newRow("choice, then read") << false;
  }
  // The scripted read says "online" while the choice is "away", so an outdated answer that was
  // taken over would show up in the entry.
  void aReadOverlappingAChoiceKeepsTheChoice() {
    QFETCH(bool, readFirst);
    SignedInAccounts s;
    SessionModel& model = *s.model;
    model.setStatus("online", kAccountA);
    s.env.settle();
    s.client(kAccountA)->answer("statusGet", QStringLiteral("online"));
    // Only one of the two calls is held. The other one runs through while it is open, which
    // creates the overlap.
    const char* held = readFirst ? "statusGet" : "statusSet";
    s.client(kAccountA)->hold(held);
    if (readFirst) {
      SessionModelProbe::loadStatus(model);
      QVERIFY(s.env.waitFor([&] { return s.client(kAccountA)->callCount("statusGet") == 1; }));
      model.setStatus("away", kAccountA);
    } else {
      model.setStatus("away", kAccountA);
      // The count is 2 because the "online" set during preparation was the first write.
      QVERIFY(s.env.waitFor([&] { return s.client(kAccountA)->callCount("statusSet") == 2; }));
      SessionModelProbe::loadStatus(model);
      QVERIFY(s.env.waitFor([&] { return s.client(kAccountA)->callCount("statusGet") == 1; }));
      // A discarded answer leaves no trace to wait for, so the read just gets some time to be
      // processed before the entry is checked.
      QTest::qWait(20);
    }
    QCOMPARE(model.status(kAccountA), QStringLiteral("away"));
    // With the read held, its outdated "online" arrives only now, after the choice. With the write
    // held, this completes the choice.
    s.client(kAccountA)->release(held);
    s.env.settle();
    QCOMPARE(model.status(kAccountA), QStringLiteral("away"));
    // A read after the write has settled is taken again.
    SessionModelProbe::loadStatus(model);
    s.env.settle();
    // The scripted "online" replaces the chosen "away", which proves that this answer was used and
    // that reads are not blocked for good.
    QCOMPARE(model.status(kAccountA), QStringLiteral("online"));
  }

  // Both writes fail, A's first and B's second. The run reports once, with the later text, and
  // since neither account had an entry before, the rollback leaves the map empty.
  void onlyTheLastFailureIsShown() {
    SignedInAccounts s;
    s.client(kAccountA)->fail("statusSet", refused("erster"));
    s.client(kAccountB)->fail("statusSet", refused("zweiter"));
    QSignalSpy errors(s.model.get(), &SessionModel::errorMessageChanged);
    s.model->setStatus("away");
    s.env.settle();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(s.model->errorMessage(), std::optional<QString>("zweiter"));
    QVERIFY(s.model->statusByAccount().isEmpty());
  }

  void aKeyOutsideTheScopeCallsNothing() {
    SignedInAccounts s;
    s.model->setDisplay(kAccountA);
    s.env.settle();
    // The spy starts after the scope change has settled, so it counts only what the choice for B
    // causes.
    QSignalSpy changes(s.model.get(), &SessionModel::statusByAccountChanged);
    s.model->setStatus("away", kAccountB);
    s.env.settle();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(s.client(kAccountB)->callCount("statusSet"), 0);
    QCOMPARE(s.client(kAccountA)->callCount("statusSet"), 0);

    s.model->setStatus("away", kAccountA);
    s.env.settle();
    // The filter is needed because the change of scope also made A's client record a status read.
    QCOMPARE(s.client(kAccountA)->calls().filter("statusSet"), QStringList{"statusSet(away)"});
    QCOMPARE(s.model->agentStatus(), QStringLiteral("away"));
  }

  void aTargetWithoutAClientIsLeftOut() {
    SignedInAccounts s;
    s.d().clients.remove(kAccountB);  // signed in (token kept) but without a client
    s.model->setStatus("away");
    // Checked before settling: the account must not even get an optimistic entry, since no write
    // would follow to confirm it or roll it back.
    QVERIFY(!s.model->statusByAccount().contains(kAccountB));
    s.env.settle();
    QCOMPARE(s.model->status(kAccountA), QStringLiteral("away"));
    QVERIFY(!s.model->statusByAccount().contains(kAccountB));
    QCOMPARE(s.client(kAccountB)->callCount("statusSet"), 0);
  }

  // Unlike the Forbidden failures above, an Unauthorized answer removes the account from the
  // model's clients. A's own write and status must not suffer from it.
  void anUnauthorizedSetSignsOutOnlyThatAccount() {
    SignedInAccounts s;
    // Signing B out reloads the remaining scope's presence.
    s.client(kAccountA)->answer("statusGet", QStringLiteral("online"));
    s.client(kAccountB)->fail("statusSet",
                              FfiApiError(FfiApiError::Kind::Unauthorized, "Sitzung abgelaufen."));
    s.model->setStatus("online");
    s.env.settle();
    QCOMPARE(s.model->clientKeys(), QList<QString>{kAccountA});
    QCOMPARE(s.model->status(kAccountA), QStringLiteral("online"));
  }
};

// The tests need an event loop but no windows, so the generated main uses a QCoreApplication. The
// moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PresenceTest)
#include "tst_presence.moc"
