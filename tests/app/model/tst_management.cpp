// Canned responses, departments and members, held per account.
#include <QSignalSpy>
#include <QTest>

#include "signed_in_accounts.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiApiError;
using varnel::app::bindings::FfiCannedResponse;
using varnel::app::bindings::FfiDepartment;
using varnel::app::bindings::FfiDepartmentMember;
using varnel::app::bindings::FfiDepartmentMembers;
using namespace varnel::testing;

namespace {

// The title is derived from the shortcut, so two entries with the same id still compare unequal
// when their shortcuts differ: canned(21, "a") has the title "Titel a", canned(21, "b") has "Titel
// b". The tests use this to tell whose list they got.
FfiCannedResponse canned(int64_t id, const QString& shortcut) {
  return FfiCannedResponse{id, shortcut, "Titel " + shortcut, "Text", {}};
}

FfiDepartment department(int64_t id, const QString& name) {
  return FfiDepartment{id, name, {}, true, 0, false};
}

// Every member gets the same name, so only the ids and their order tell one result from another.
FfiDepartmentMembers members(QList<int64_t> ids) {
  FfiDepartmentMembers result;
  for (int64_t id : ids) result.members.append(FfiDepartmentMember{id, "Agent", {}});
  return result;
}

}  // namespace

// Each test scripts the fake client of an account first, then calls the model, then lets settle()
// run the work to its end before it compares the model's state with the calls the client recorded.
// Answers and failures have to be in place before the model call that uses them. Calls without an
// account key go to the active account; an explicit key pins the account whatever is active.
class ManagementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The empty list signs in no account, yet both fake clients can still be asked for their calls,
  // which is how the test proves that nothing was sent. Inside this test the spies named canned
  // and members hide the helper functions of the same name.
  void withoutAClientNothingStarts() {
    SignedInAccounts s(QList<QString>{});
    QSignalSpy canned(s.model.get(), &SessionModel::cannedListChanged);
    QSignalSpy departments(s.model.get(), &SessionModel::departmentsChanged);
    QSignalSpy members(s.model.get(), &SessionModel::deptMembersChanged);
    s.model->loadCanned();
    s.model->saveCanned(0, "g", "Gruß", "Hallo", "");
    s.model->deleteCanned(21);
    s.model->loadDepartments();
    s.model->saveDepartment(0, "Neu", "", true, 0, false);
    s.model->deleteDepartment(1);
    s.model->loadDeptMembers(1);
    s.model->saveDeptMembers(1, {1});
    s.model->loadCanned(kAccountA);  // captured, but signed out meanwhile
    s.env.settle();
    QVERIFY(s.client(kAccountA)->calls().isEmpty());
    QVERIFY(s.client(kAccountB)->calls().isEmpty());
    QCOMPARE(canned.count() + departments.count() + members.count(), 0);
  }

  // Both accounts use id 21 on purpose: lists keyed by the response id alone would mix them up,
  // and the comparisons would show it.
  void eachAccountKeepsItsOwnListsAndAFailedLoadEmptiesOnlyItsOwn() {
    SignedInAccounts s;
    s.client(kAccountA)->answer("listCanned", QList<FfiCannedResponse>{canned(21, "a")});
    s.client(kAccountB)->answer("listCanned", QList<FfiCannedResponse>{canned(21, "b")});
    s.client(kAccountB)->answer("listDepartments", QList<FfiDepartment>{department(1, "B")});
    QSignalSpy changed(s.model.get(), &SessionModel::cannedListChanged);
    s.model->loadCanned();  // resolved: the active account A
    s.model->loadCanned(kAccountB);
    s.model->loadDepartments(kAccountB);
    s.env.settle();
    QCOMPARE(s.model->cannedList(kAccountA), QList<FfiCannedResponse>{canned(21, "a")});
    QCOMPARE(s.model->cannedList(kAccountB), QList<FfiCannedResponse>{canned(21, "b")});
    QCOMPARE(s.model->departments(kAccountB), QList<FfiDepartment>{department(1, "B")});
    QVERIFY(s.model->departments(kAccountA).isEmpty());
    // One signal for each of the two canned loads; the department load does not count here.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(s.model->cannedListModel(kAccountB)->rowCount(), 1);
    QCOMPARE(s.model->cannedListModel(kAccountB)->at(0).shortcut, QStringLiteral("b"));

    // The failure replaces the earlier scripted answer, so the second load for B turns a list of
    // one into an empty one, while A keeps its entry and no error message is set.
    s.client(kAccountB)->fail("listCanned", FfiApiError(FfiApiError::Kind::Server, "weg"));
    s.model->loadCanned(kAccountB);
    s.env.settle();
    QVERIFY(s.model->cannedList(kAccountB).isEmpty());
    QCOMPARE(s.model->cannedListModel(kAccountB)->rowCount(), 0);
    QCOMPARE(s.model->cannedList(kAccountA).size(), 1);
    // The signal's first argument is the key of the account whose list changed.
    QCOMPARE(changed.takeLast().at(0).toString(), kAccountB);
    QVERIFY(!s.model->errorMessage());
  }

  // The key passed with the call decides where both the save and the following reload go, even
  // though A is the displayed account by then.
  void aSaveReloadsTheCapturedAccountAfterAScopeSwitch() {
    SignedInAccounts s;
    auto b = s.client(kAccountB);
    b->answer("saveCanned", int64_t(1001));
    b->answer("listCanned", QList<FfiCannedResponse>{canned(21, "g"), canned(1001, "neu")});
    b->answer("saveDepartment", int64_t(1002));
    s.model->setDisplay(kAccountA);  // the dialog opened on B before this
    s.env.settle();
    s.model->saveCanned(0, "neu", "Neu", "Text", "", kAccountB);
    s.model->saveDepartment(0, "Vertrieb", "", true, 3, true, kAccountB);
    s.model->deleteDepartment(2, kAccountB);
    s.env.settle();
    QCOMPARE(b->calls().filter(QRegularExpression("Canned")),
             (QStringList{"saveCanned(0, neu, Neu, Text, )", "listCanned"}));
    // Four calls are two pairs: the save and its reload, the delete and its reload. The next check
    // confirms that two of them are listDepartments.
    QCOMPARE(b->calls().filter(QRegularExpression("Department")).size(), 4);
    QCOMPARE(b->callCount("listDepartments"), 2);
    QCOMPARE(s.model->cannedList(kAccountB).size(), 2);
    QVERIFY(s.client(kAccountA)->calls().filter(QRegularExpression("Canned|Department")).isEmpty());
  }

  // No completion is passed here, so the error text ends up in the model's errorMessage(), and the
  // second failure replaces the text of the first.
  void aFailedSaveOrDeleteShowsItsTextAndDoesNotReload() {
    SignedInAccounts s;
    auto a = s.client(kAccountA);
    a->fail("saveCanned",
            FfiApiError(FfiApiError::Kind::Conflict, "Das Kürzel ist schon vergeben"));
    s.model->saveCanned(0, "g", "Gruß", "Hallo", "");
    s.env.settle();
    QCOMPARE(s.model->errorMessage(), std::optional<QString>("Das Kürzel ist schon vergeben"));
    QCOMPARE(a->callCount("listCanned"), 0);

    a->fail("deleteCanned", FfiApiError(FfiApiError::Kind::NotFound, "Nicht gefunden."));
    s.model->deleteCanned(99);
    s.env.settle();
    QCOMPARE(s.model->errorMessage(), std::optional<QString>("Nicht gefunden."));
    QCOMPARE(a->callCount("listCanned"), 0);
  }

  // A dialog that passes a completion hears the outcome itself, once, while it lives.
  void theCallerHearsTheOutcome_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("heard");    // "ok", the error text, or "" for nothing
    QTest::addColumn<QString>("message");  // the model's error message ("" for none)
    // Expected number of listDepartments calls; only a save that succeeds while the account is
    // still signed in triggers one.
    QTest::addColumn<int>("reloads");
    QTest::newRow("success") << "ok"
                             << "ok"
                             << "" << 1;
    QTest::newRow("failure") << "fail"
                             << "Kaputt"
                             << "" << 0;
    QTest::newRow("refused token") << "refused"
                                   << "Abgelaufen"
                                   << "" << 0;
    // With its context destroyed the completion stays silent, and the error goes to the model's
    // message instead, so it is not lost.
    QTest::newRow("dialog gone") << "gone"
                                 << ""
                                 << "Kaputt" << 0;
    QTest::newRow("no client") << "no client"
                               << "Das Konto ist nicht angemeldet."
                               << "" << 0;
    // The held save still succeeds after the logout, so the caller hears "ok", but there is no
    // signed-in account left to reload.
    QTest::newRow("signed out meanwhile") << "signed out"
                                          << "ok"
                                          << "" << 0;
    // The old token's refusal is shown; the new sign-in stays.
    QTest::newRow("refused after a new sign-in, dialog gone") << "signed in anew"
                                                              << ""
                                                              << "Abgelaufen" << 0;
  }
  void theCallerHearsTheOutcome() {
    QFETCH(QString, situation);
    QFETCH(QString, heard);
    QFETCH(QString, message);
    QFETCH(int, reloads);
    SignedInAccounts s;
    auto a = s.client(kAccountA);
    if (situation == "fail" || situation == "gone")
      a->fail("saveDepartment", FfiApiError(FfiApiError::Kind::Server, "Kaputt"));
    if (situation == "refused" || situation == "signed in anew")
      a->fail("saveDepartment", FfiApiError(FfiApiError::Kind::Unauthorized, "Abgelaufen"));
    // Holding the answer keeps the save in flight while the sign-in changes below.
    if (situation == "signed out" || situation == "signed in anew") a->hold("saveDepartment");
    const QString key =
        situation == "no client" ? QStringLiteral("https://gone.example#9") : kAccountA;
    auto context = std::make_unique<QObject>();
    // A list rather than a single value, so a completion called twice would fail the comparison.
    QStringList outcomes;
    s.model->saveDepartment(0, "Neu", "", true, 0, false, key, context.get(),
                            [&](const std::optional<QString>& error) {
                              outcomes.append(error.value_or(QStringLiteral("ok")));
                            });
    if (situation == "gone") context.reset();
    if (situation == "signed out" || situation == "signed in anew") {
      // The request must have reached the client before the sign-in changes; otherwise the test
      // would not cover an answer that arrives late.
      QVERIFY(a->waitForCall("saveDepartment"));
      if (situation == "signed out") {
        s.model->logout(kAccountA);
      } else {
        context.reset();
        // Raising the generation marks a newer sign-in for the same account, so the refusal
        // released afterwards belongs to an older one.
        s.d().raiseGeneration(kAccountA);
      }
      a->release("saveDepartment");
    }
    s.env.settle();
    QCOMPARE(outcomes, heard.isEmpty() ? QStringList() : QStringList{heard});
    QCOMPARE(s.model->errorMessage().value_or(QString()), message);
    QCOMPARE(a->callCount("listDepartments"), reloads);
    // A refusal of the current token signs the account out, as logout does. In the "signed in
    // anew" row the refusal is outdated, so A must still be there.
    QCOMPARE(s.model->meByAccount().contains(kAccountA),
             situation != "refused" && situation != "signed out");
  }

  // Only one department's members are published at a time, tagged with account and department id.
  // An answer counts only if it belongs to the latest request.
  void membersOfAStaleDepartmentAreIgnored() {
    SignedInAccounts s;
    auto a = s.client(kAccountA);
    a->on("listDepartmentMembers", [] { return std::any(members({1, 2})); });
    s.model->loadDeptMembers(1);
    s.env.settle();
    QCOMPARE(s.model->deptMembers(),
             std::optional(DepartmentMembersOf{kAccountA, 1, members({1, 2})}));

    a->hold("listDepartmentMembers");
    s.model->loadDeptMembers(1);
    QVERIFY(!s.model->deptMembers());  // cleared at once
    // The first load already counted one call, so two means that the held request is really under
    // way.
    QVERIFY(s.env.waitFor([&] { return a->callCount("listDepartmentMembers") == 2; }));
    s.client(kAccountB)->answer("listDepartmentMembers", members({3}));
    s.model->loadDeptMembers(1, kAccountB);  // same id, other server
    // A's late answer {1, 2} now arrives for department 1 as well; only the account key separates
    // it from B's {3}, which must remain.
    a->release("listDepartmentMembers");
    s.env.settle();
    QCOMPARE(s.model->deptMembers(),
             std::optional(DepartmentMembersOf{kAccountB, 1, members({3})}));

    // Saving changes nothing published.
    QSignalSpy changed(s.model.get(), &SessionModel::deptMembersChanged);
    // The ids 1 and 3 are sent, while the published members stay at {3} and no signal is emitted.
    s.model->saveDeptMembers(1, {1, 3}, kAccountB);
    s.env.settle();
    QCOMPARE(s.client(kAccountB)->calls().filter("save"),
             QStringList{"saveDepartmentMembers(1, 1 3)"});
    QCOMPARE(changed.count(), 0);
  }

  void signingOutDropsThatAccountsLists() {
    SignedInAccounts s;
    s.client(kAccountB)->answer("listCanned", QList<FfiCannedResponse>{canned(21, "b")});
    s.client(kAccountB)->answer("listDepartmentMembers", members({3}));
    s.model->loadCanned(kAccountB);
    s.model->loadDeptMembers(1, kAccountB);
    // Both loads have to finish before the logout, so that it is the sign-out that drops finished
    // results rather than answers still on their way.
    s.env.settle();
    s.model->logout(kAccountB);
    s.env.settle();
    QVERIFY(s.model->cannedList(kAccountB).isEmpty());
    QCOMPARE(s.model->cannedListModel(kAccountB)->rowCount(), 0);
    QVERIFY(!s.model->deptMembers());
  }
};

// The guiless main creates a QCoreApplication: the tests get an event loop for signals and need no
// display.
QTEST_GUILESS_MAIN(ManagementTest)
#include "tst_management.moc"
