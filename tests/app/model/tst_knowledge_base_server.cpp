// The knowledge base against the real core and the fake support server.
#include <QTest>

#include "server_sign_in.h"

using namespace varnel::app::model;
using namespace varnel::testing;

namespace {

// Asks the server for its state on each call, so it has to be called again to see a change. The
// article is returned by value because the state it comes from ends with the function.
nlohmann::json storedArticle(const FakeServer& server, int64_t id) {
  const nlohmann::json state = server.state();
  for (const auto& article : state["articles"]) {
    if (article["id"] == id) return article;
  }
  return {};
}

}  // namespace

// Checks each action twice, in the model and in the server's own state. Every test signs anna in
// anew on a fresh server, and waits run in real time.
class KnowledgeBaseServerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> server_;

 private Q_SLOTS:
  void init() { server_ = std::make_unique<FakeServer>(FakeServerOptions{.relay = false}); }
  void cleanup() { server_.reset(); }

  void listOpenAndVote() {
    ServerSignIn s(*server_, "anna", 1);
    QVERIFY(s.waitForMain());
    QVERIFY(s.model->kbAvailable());
    s.model->loadKb();
    QVERIFY(s.env.waitFor([&] { return !s.model->kbLoading(); }, 20000));
    QList<int64_t> ids;
    for (const auto& row : s.model->kbArticles()) {
      QCOMPARE(row.accountKey, s.key);
      ids.append(row.article.id);
    }
    // The test is about which articles are listed, not about their order.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int64_t>{11, 12, 13, 14}));

    // Read before opening, so the checks hold whatever count the server starts with.
    const int64_t viewsBefore = storedArticle(*server_, 11).value("views_count", int64_t(0));
    AccountArticle row;
    for (const auto& candidate : s.model->kbArticles()) {
      if (candidate.article.id == 11) row = candidate;
    }
    s.model->openKb(row.accountKey, row.article);
    QVERIFY(s.env.waitFor(
        [&] {
          // The sheet first shows the list's row with the old count. Waiting for one more proves
          // that the fetched article has replaced it.
          return s.model->kbSelected() && s.model->kbSelected()->viewsCount == viewsBefore + 1;
        },
        20000));
    QCOMPARE(storedArticle(*server_, 11)["views_count"].get<int64_t>(), viewsBefore + 1);

    const int64_t yesBefore = storedArticle(*server_, 11).value("helpful_yes", int64_t(0));
    s.model->voteKb(11, true);
    QVERIFY(s.env.waitFor(
        [&] {
          // Polls the server, because the model marks the vote before the call is through.
          return storedArticle(*server_, 11).value("helpful_yes", int64_t(0)) == yesBefore + 1;
        },
        20000));
    QVERIFY(s.model->kbVoted(s.key, 11));
    QVERIFY(!s.model->errorMessage());
  }
};

QTEST_GUILESS_MAIN(KnowledgeBaseServerTest)
#include "tst_knowledge_base_server.moc"
