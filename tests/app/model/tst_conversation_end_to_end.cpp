// The session list and the conversation against the real core and two fake support servers,
// both signed in as anna (so every session id exists twice).
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "bindings/functions.h"
#include "model/core_services.h"
#include "session_rig.h"
#include "testing/fake_server.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiMessage;
using varnel::testing::FakeServer;
using varnel::testing::ModelTestEnvironment;

namespace {

// Account keys are built by appending "#1" to this normalized form, so both key and client use the
// same spelling of the address.
QString baseOf(const FakeServer& server) {
  return varnel::app::bindings::normalizeBaseUrl(QString::fromStdString(server.base_url()));
}

// Copies one session out of the server's state as it is at this moment. An unknown id gives a null
// value, on which a caller's value("status", "") throws instead of returning the default.
nlohmann::json sessionOn(const FakeServer& server, int64_t id) {
  const nlohmann::json state = server.state();
  for (const auto& s : state.at("sessions")) {
    if (s.at("id") == id) return s;
  }
  return nullptr;
}

}  // namespace

// The single test is one long flow whose steps build on each other: 104 stays open for sending,
// uploading and fetching. QTest runs init and cleanup around it, so the servers outlive the model,
// which is local to the test.
class ConversationEndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FakeServer> one_, two_;
  BoundCoreServices core_;

 private Q_SLOTS:
  void init() {
    one_ = std::make_unique<FakeServer>(varnel::testing::FakeServerOptions{.relay = false});
    two_ = std::make_unique<FakeServer>(varnel::testing::FakeServerOptions{.relay = false});
  }
  void cleanup() {
    one_.reset();
    two_.reset();
  }

  void twoServersListOpenSendUploadAssignAndSave() {
    ModelTestEnvironment env;
    const QString baseOne = baseOf(*one_), baseTwo = baseOf(*two_);
    const QString keyOne = baseOne + "#1", keyTwo = baseTwo + "#1";
    // Both accounts have user id 1, so only the base URL tells their keys apart.
    env.settings.setValue(
        "support.accounts",
        varnel::testing::storeText({varnel::testing::storedAccount(baseOne, 1, "Eins"),
                                    varnel::testing::storedAccount(baseTwo, 1, "Zwei")},
                                   keyOne));
    ModelEnvironment modelEnv = env.env();
    modelEnv.core = &core_;
    SessionModel model(modelEnv);
    SessionModelProbe::persistAccounts(model);
    auto& d = SessionModelProbe::d(model);
    for (const auto& [key, base, server] :
         {std::tuple{keyOne, baseOne, one_.get()}, std::tuple{keyTwo, baseTwo, two_.get()}}) {
      // Each server issues its own token, and client and profile go straight into the model's data
      // under the same key, without a sign-in.
      const QString token = QString::fromStdString(server->issue_token("anna"));
      d.clients.insert(key, core_.makeClientWithToken(base, token));
      d.meByAccount.insert(key, varnel::testing::profile(1, "anna"));
    }
    // The direct inserts announce nothing, so the signal is raised by hand, once both accounts are
    // in.
    d.changed(&SessionModel::meByAccountChanged);

    // The merged list holds both servers' rows.
    model.selectTab("all");
    QVERIFY(env.waitFor([&] { return !model.sessionsLoading(); }, 20000));
    // Six rows from each server; merging by session id alone would leave 6.
    QCOMPARE(model.sessions().size(), 12);
    QCOMPARE(model.queueCount(), 4);

    // 104 of the second server opens there only.
    one_->clear_requests();
    model.openById(104, keyTwo);
    QVERIFY(env.waitFor([&] { return !model.messages().isEmpty(); }, 20000));
    QCOMPARE(model.selectedAccountKey(), keyTwo);
    QCOMPARE(one_->requests_for("get_session").size(), 0u);
    // The second server's requests were never cleared, so this one fetch is its total since it
    // started.
    QCOMPARE(two_->requests_for("get_session").size(), 1u);

    // Send.
    const qsizetype before = model.messages().size();
    model.send("  Guten Tag  ", false);
    QVERIFY(env.waitFor([&] { return model.messages().size() == before + 1; }, 20000));
    // The surrounding spaces are trimmed before sending.
    QCOMPARE(model.messages().last().body, std::optional<QString>("Guten Tag"));

    // A small text file, then a refused type.
    const QString txt = env.dir.filePath("notiz.txt");
    {
      // Leaving this block closes the file and flushes its text before the upload reads it.
      QFile out(txt);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("Hallo Welt\n");
    }
    model.uploadAttachment(txt, "notiz.txt");
    QVERIFY(env.waitFor([&] { return model.messages().size() == before + 2; }, 20000));
    QCOMPARE(model.messages().last().attachmentName, std::optional<QString>("notiz.txt"));
    // The same file under another name: the refusal follows the extension of the given name, not
    // the content.
    model.uploadAttachment(txt, "skript.sh");
    QVERIFY(env.waitFor([&] { return model.errorMessage().has_value(); }, 20000));
    QCOMPARE(*model.errorMessage(), "Dateityp nicht erlaubt: .sh");

    // The image of 104 lands in the attachment folder.
    std::optional<FfiMessage> withFile;
    for (const auto& m : model.messages()) {
      // The uploaded text file is skipped; of several other attachments the last one wins.
      if (m.attachmentUrl && m.attachmentName != std::optional<QString>("notiz.txt")) withFile = m;
    }
    QVERIFY(withFile);
    std::optional<QUrl> saved;
    // Kept apart from the result, so a failed fetch, answered without a file, ends the wait and
    // shows the model's error.
    bool answered = false;
    model.fetchAttachment(*withFile, &model, [&](std::optional<QUrl> file) {
      saved = file;
      answered = true;
    });
    QVERIFY(env.waitFor([&] { return answered; }, 20000));
    QVERIFY2(saved, qPrintable(model.errorMessage().value_or("")));
    QVERIFY(QFile::exists(saved->toLocalFile()));
    QVERIFY(saved->toLocalFile().startsWith(env.dir.filePath("Anhaenge")));

    // Assign 102 on the second server.
    model.assign(102);
    QVERIFY(
        env.waitFor([&] { return sessionOn(*two_, 102).value("status", "") == "active"; }, 20000));
    // Session 102 exists here too and must stay queued: assign got no account key, and the open
    // conversation belongs to the second server.
    QCOMPARE(sessionOn(*one_, 102).value("status", ""), "queue");

    model.shutdown();
    // Pool work must finish while the model, the environment and the servers still exist.
    env.pool->waitForDone();
  }
};

QTEST_GUILESS_MAIN(ConversationEndToEndTest)
#include "tst_conversation_end_to_end.moc"
