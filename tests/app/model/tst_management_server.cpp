// Canned responses and department members against the real core and the fake support server.
#include <QTest>

#include "server_sign_in.h"

using namespace varnel::app::model;
using namespace varnel::testing;

namespace {

// Searches by shortcut because the test learns a new response's id only from the list. It serves
// as a wait condition both ways: until the entry appears and until it is gone.
bool hasCannedShortcut(const SessionModel& model, const QString& key, const QString& shortcut) {
  for (const auto& canned : model.cannedList(key)) {
    if (canned.shortcut == shortcut) return true;
  }
  return false;
}

}  // namespace

class ManagementServerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> server_;

 private Q_SLOTS:
  // Runs before each test function, so the response one test saves cannot disturb the count of two
  // the other expects.
  void init() { server_ = std::make_unique<FakeServer>(FakeServerOptions{.relay = false}); }
  // Runs after the test function has returned, also when a check failed, so the local sign-in is
  // destroyed before its server.
  void cleanup() { server_.reset(); }

  void anAgentWithoutTheRightSeesTheServersRefusal() {
    ServerSignIn s(*server_, "bernd", 2);
    QVERIFY(s.waitForMain());
    s.model->saveCanned(0, "neu", "Neu", "Text", "", s.key);
    // The refusal arrives as the model's error some time after the call, and it must be present
    // before the next line dereferences it.
    QVERIFY(s.env.waitFor([&] { return s.model->errorMessage().has_value(); }, 20000));
    QCOMPARE(*s.model->errorMessage(), QStringLiteral("Keine Berechtigung"));
    QCOMPARE(server_->state()["canned"].size(), std::size_t(2));
  }

  void cannedResponsesAndMembersRoundTrip() {
    ServerSignIn s(*server_, "anna", 1);
    QVERIFY(s.waitForMain());
    s.model->loadCanned(s.key);
    QVERIFY(s.env.waitFor([&] { return s.model->cannedList(s.key).size() == 2; }, 20000));

    s.model->saveCanned(0, "dank", "Dank", "Vielen Dank!", "Allgemein", s.key);
    QVERIFY(s.env.waitFor([&] { return hasCannedShortcut(*s.model, s.key, "dank"); }, 20000));
    int64_t saved = 0;
    for (const auto& canned : s.model->cannedList(s.key)) {
      if (canned.shortcut == "dank") saved = canned.id;
    }
    // Fails for an id below 1001 and also for the 0 left when the loop found no match.
    QVERIFY(saved >= 1001);
    s.model->deleteCanned(saved, s.key);
    QVERIFY(s.env.waitFor([&] { return !hasCannedShortcut(*s.model, s.key, "dank"); }, 20000));
    QCOMPARE(s.model->cannedList(s.key).size(), 2);

    s.model->saveDeptMembers(2, {1, 3}, s.key);
    // Waits on the server's own state, so the load below asks for members that are already stored.
    QVERIFY(s.env.waitFor(
        [&] {
          return server_->state()["department_members"]["2"] == nlohmann::json::array({1, 3});
        },
        20000));
    s.model->loadDeptMembers(2, s.key);
    QVERIFY(s.env.waitFor([&] { return s.model->deptMembers().has_value(); }, 20000));
    QList<int64_t> ids;
    for (const auto& member : s.model->deptMembers()->members.members) ids.append(member.id);
    QCOMPARE(ids, (QList<int64_t>{1, 3}));
    QCOMPARE(s.model->deptMembers()->departmentId, int64_t(2));
    QVERIFY(!s.model->errorMessage());
  }
};

QTEST_GUILESS_MAIN(ManagementServerTest)
#include "tst_management_server.moc"
