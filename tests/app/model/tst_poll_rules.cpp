// The polling rules alone: due accounts of a tick, backoff, new messages.
#include <QTest>

#include "model/poll_rules.h"

using namespace varnel::app::model;
using varnel::app::bindings::FfiMessage;
using namespace std::chrono_literals;

// Lets the optional state pass through the data table's QVariant. The macro belongs at global
// scope, ahead of the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(std::optional<LinkState>)

namespace {

FfiMessage message(int64_t id) {
  FfiMessage m{};
  m.id = id;
  m.senderType = QStringLiteral("customer");
  return m;
}

}  // namespace

class PollRulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One candidate at a time: whether a tick `sinceLast` after its last poll finds it due.
  void dueTable_data() {
    // Each row below must stream its values in this column order and with exactly these types;
    // QFETCH then finds them by name.
    QTest::addColumn<std::optional<LinkState>>("state");
    QTest::addColumn<bool>("chatOpen");
    QTest::addColumn<bool>("inScope");
    QTest::addColumn<double>("factor");    // 0: no entry
    QTest::addColumn<int>("sinceLastMs");  // -1: never polled; below: the clock went back
    QTest::addColumn<bool>("due");

    // Wrapped in the optional because a row takes the type from the value streamed in, and a bare
    // LinkState would not match the column.
    const auto polling = std::optional(LinkState::polling);
    QTest::newRow("never polled") << polling << false << false << 0.0 << -1 << true;
    QTest::newRow("chat open, 4.9 s") << polling << true << true << 0.0 << 4900 << false;
    QTest::newRow("chat open, 5 s") << polling << true << true << 0.0 << 5000 << true;
    // The open chat decides the interval even outside the scope: due after 5 s, not 60 s. The
    // conversation is then polled but the list is not reloaded.
    QTest::newRow("chat open outside scope, 5 s")
        << polling << true << false << 0.0 << 5000 << true;
    QTest::newRow("in scope, 19.9 s") << polling << false << true << 0.0 << 19900 << false;
    QTest::newRow("in scope, 20 s") << polling << false << true << 0.0 << 20000 << true;
    QTest::newRow("outside scope, 59.9 s") << polling << false << false << 0.0 << 59900 << false;
    QTest::newRow("outside scope, 60 s") << polling << false << false << 0.0 << 60000 << true;
    QTest::newRow("factor 2, 9.9 s") << polling << true << true << 2.0 << 9900 << false;
    QTest::newRow("factor 2, 10 s") << polling << true << true << 2.0 << 10000 << true;
    // The factor multiplies the interval: 20 s in scope times 12 is 240 s, so 239 s is still too
    // early.
    QTest::newRow("factor 12, in scope, 239 s")
        << polling << false << true << 12.0 << 239000 << false;
    QTest::newRow("factor 12, in scope, 240 s")
        << polling << false << true << 12.0 << 240000 << true;
    QTest::newRow("unreachable is polled")
        << std::optional(LinkState::unreachable) << false << true << 0.0 << -1 << true;
    // Never polled and with the chat open, this account would be due at once if its state allowed
    // polling, so the state alone rules it out.
    QTest::newRow("down is not polled")
        << std::optional(LinkState::down) << true << true << 0.0 << -1 << false;
    QTest::newRow("up is not polled")
        << std::optional(LinkState::up) << false << true << 0.0 << -1 << false;
    QTest::newRow("connecting is not polled")
        << std::optional(LinkState::connecting) << false << true << 0.0 << -1 << false;
    QTest::newRow("no link") << std::optional<LinkState>() << false << true << 0.0 << -1 << false;
    // A clock set back puts the last poll in the future: due now, not an hour from now.
    QTest::newRow("clock went back an hour") << polling << false << true << 0.0 << -3600000 << true;
  }
  void dueTable() {
    QFETCH(std::optional<LinkState>, state);
    QFETCH(bool, chatOpen);
    QFETCH(bool, inScope);
    QFETCH(double, factor);
    QFETCH(int, sinceLastMs);
    QFETCH(bool, due);

    const Millis now{1000000};
    // The fields are positional, and scope comes before chat here, the reverse of the table's
    // columns. Swapping the two bools would still compile. The trailing optionals stay empty
    // unless the row sets them below.
    PollCandidate candidate{QStringLiteral("k"), state,       inScope, chatOpen,
                            std::nullopt,        std::nullopt};
    if (factor > 0) candidate.factor = factor;
    // Only -1 leaves the time empty. Any other negative value lands in the future: -3600000 gives
    // 1000000 + 3600000 = 4600000 ms.
    if (sinceLastMs != -1) candidate.last = now - Millis(sinceLastMs);
    const PollPlan plan = planPoll({candidate}, now);
    QCOMPARE(plan.due.size(), due ? 1 : 0);
    // A due account need not cause any fetch: outside the scope with no chat open, it is listed as
    // due while both this count and the list flag stay off.
    QCOMPARE(plan.conversationPolls.size(), due && chatOpen ? 1 : 0);
    QCOMPARE(plan.listDue, due && inScope);
    // Independent of time: an account polled 4.9 s ago is not due yet still counts as polled. The
    // check on state comes first because the "no link" row has nothing to dereference.
    QCOMPARE(anyPolled({candidate}), state && pollsInstead(*state));
  }

  // Several due accounts of the scope reload the list once; order follows the candidates.
  void oneListReloadForAllDueAccounts() {
    const Millis now{500000};
    const QList<PollCandidate> candidates = {
        {QStringLiteral("a"), LinkState::polling, true, true, std::nullopt, std::nullopt},
        {QStringLiteral("b"), LinkState::unreachable, true, false, std::nullopt, std::nullopt},
        {QStringLiteral("c"), LinkState::polling, false, false, std::nullopt, std::nullopt},
        {QStringLiteral("d"), LinkState::up, true, false, std::nullopt, std::nullopt},
    };
    // None has a last poll, so the state alone decides: a, b and c are due, d is up and left out.
    // Both a and b are in scope, yet they share one list flag; c adds nothing to it.
    const PollPlan plan = planPoll(candidates, now);
    QCOMPARE(plan.due, (QList<QString>{"a", "b", "c"}));
    QCOMPARE(plan.conversationPolls, QList<QString>{"a"});
    QVERIFY(plan.listDue);
  }

  void backoffRunsTwoFourEightTwelveTwelve() {
    // Starts empty, as for an account that has not failed yet; the first raise gives 2, the same
    // as from 1.0 below. Doubling 8 would give 16, which the cap holds at 12.
    std::optional<double> factor;
    QList<double> seen;
    for (int i = 0; i < 5; ++i) {
      factor = raisedBackoff(factor);
      seen.append(*factor);
    }
    QCOMPARE(seen, (QList<double>{2, 4, 8, 12, 12}));
    QCOMPARE(raisedBackoff(1.0), 2.0);
    // The open chat's 5 s at the highest factor, 5 s times 12, so backoff stretches its polls to a
    // minute at most.
    QCOMPARE(pollInterval(true, true, 12.0), Millis(60000));
  }

  void highestMessageIdKeepsTheFloor() {
    // The highest id wins wherever it stands in the list, here in the middle.
    QCOMPARE(highestMessageId({message(3), message(9), message(4)}), int64_t(9));
    // The floor of 7 outranks the lower id 3, and an empty list returns the floor itself, so the
    // result never falls below it.
    QCOMPARE(highestMessageId({message(3)}, 7), int64_t(7));
    QCOMPARE(highestMessageId({}, 7), int64_t(7));
  }
};

QTEST_GUILESS_MAIN(PollRulesTest)
#include "tst_poll_rules.moc"
