// Presence against the real core and the fake support server.
#include <QTest>

#include "server_sign_in.h"

using namespace varnel::app::model;
using namespace varnel::testing;

// Follows one choice of status from the model to the server's own state, with a new server for
// each test so that no presence carries over.
class PresenceServerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> server_;

 private Q_SLOTS:
  void init() { server_ = std::make_unique<FakeServer>(FakeServerOptions{.relay = false}); }
  void cleanup() { server_.reset(); }

  void anAwayPresenceReachesTheServer() {
    ServerSignIn s(*server_, "anna", 1);
    QVERIFY(s.waitForMain());
    QCOMPARE(s.model->agentStatus(), QStringLiteral("online"));
    s.model->setStatus("away", s.key);
    // The model shows the choice at once, so this says nothing yet about the server.
    QCOMPARE(s.model->agentStatus(), QStringLiteral("away"));
    // The empty default lets the wait go on while the server has no presence under "1" yet.
    QVERIFY(s.env.waitFor(
        [&] { return server_->state()["presence"].value("1", std::string()) == "away"; }, 20000));
    s.env.settle();
    QCOMPARE(s.model->status(s.key), QStringLiteral("away"));
    QVERIFY(!s.model->errorMessage());
  }
};

QTEST_GUILESS_MAIN(PresenceServerTest)
#include "tst_presence_server.moc"
