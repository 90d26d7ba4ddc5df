// The credential store that reads start-up's items ahead on a thread: answers from what it read
// until the start is over, never older than a write made through it, and never holding up a
// caller of another item, a caller beyond its bound, or the end of the program.
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <memory>
#include <stdexcept>

#include "fakes/gated_keychain.h"
#include "platform/prefetched_keychain.h"

using namespace std::chrono_literals;
using varnel::app::platform::PrefetchedKeychain;
using varnel::testing::GatedKeychain;

namespace {

const QString kA = QStringLiteral("token.https://a.example#1");
const QString kB = QStringLiteral("token.https://b.example#2");

QStringList both() {
  return {kA, kB};
}

// Runs `step` and returns its result. A step that waits for the read the store holds back would
// wait for ever: a guard then opens the gate after 30 s, and the caller finds no read held.
template <typename Step>
auto whileTheStoreHoldsTheWorker(GatedKeychain& store, Step step) {
  std::promise<void> ended;
  auto guard = std::async(std::launch::async, [&store, done = ended.get_future()] {
    if (done.wait_for(30s) == std::future_status::timeout) store.openGate();
  });
  auto result = step();
  ended.set_value();
  guard.get();
  return result;
}

}  // namespace

class PrefetchedKeychainTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Read once by the worker; later reads of those items come from what it read until the start
  // ends, then from the store again (where another program may have changed them).
  void answersFromTheReadsAheadUntilTheStartEnds() {
    auto store = std::make_shared<GatedKeychain>();
    store->put(kA, QStringLiteral("tok-a"));
    PrefetchedKeychain keychain(store);
    QSignalSpy prefetched(&keychain, &PrefetchedKeychain::prefetched);
    keychain.prefetch({both});
    QVERIFY(keychain.waitPrefetched(5s));
    QTRY_COMPARE(prefetched.size(), 1);
    QCOMPARE(store->reads(), both());

    store->put(kA, QStringLiteral("changed elsewhere"));
    QCOMPARE(keychain.get(kA), std::optional<QString>(QStringLiteral("tok-a")));
    QCOMPARE(keychain.get(kB), std::nullopt);
    QCOMPARE(store->reads(), both());
    // An item the worker was not asked for goes to the store.
    QCOMPARE(keychain.get(QStringLiteral("token.other")), std::nullopt);
    QCOMPARE(store->reads().size(), 3);

    keychain.endPrefetch();
    QCOMPARE(keychain.get(kA), std::optional<QString>(QStringLiteral("changed elsewhere")));
    QCOMPARE(store->reads().size(), 4);
  }

  // The store holds the worker on one item: a read of an item already read ahead, or of one it
  // was not asked for, is answered at once; a read of the held item waits for the worker's
  // answer instead of asking the store again; the wait for the whole read-ahead gives up.
  void readsWaitOnlyForTheItemTheWorkerIsReading() {
    auto store = std::make_shared<GatedKeychain>();
    store->put(kA, QStringLiteral("tok-a"));
    store->put(kB, QStringLiteral("tok-b"));
    store->closeGate({kB});
    PrefetchedKeychain keychain(store);
    QSignalSpy prefetched(&keychain, &PrefetchedKeychain::prefetched);
    keychain.prefetch({both});
    QVERIFY(store->waitForHeldRead());
    QVERIFY(!keychain.waitPrefetched(0ms));

    QCOMPARE(whileTheStoreHoldsTheWorker(*store, [&] { return keychain.get(kA); }),
             std::optional<QString>(QStringLiteral("tok-a")));
    const QString other = QStringLiteral("token.https://c.example#3");
    QCOMPARE(whileTheStoreHoldsTheWorker(*store, [&] { return keychain.get(other); }),
             std::nullopt);
    QCOMPARE(store->heldReads(), 1);
    QCOMPARE(store->reads(), (QStringList{kA, kB, other}));

    auto held = std::async(std::launch::async, [&] { return keychain.get(kB); });
    QCoreApplication::processEvents();
    QCOMPARE(prefetched.size(), 0);
    store->openGate();
    QCOMPARE(held.get(), std::optional<QString>(QStringLiteral("tok-b")));
    QCOMPARE(store->reads(), (QStringList{kA, kB, other}));  // kB once, by the worker
    QVERIFY(keychain.waitPrefetched(5s));
    QTRY_COMPARE(prefetched.size(), 1);
  }

  // A read of the held item waits no longer than its bound, then asks the store itself.
  void aReadWaitsForTheWorkerNoLongerThanItsBound() {
    auto store = std::make_shared<GatedKeychain>();
    store->put(kA, QStringLiteral("tok-a"));
    store->closeGate();
    PrefetchedKeychain keychain(store, nullptr, 0ms);
    keychain.prefetch({[] { return QStringList{kA}; }});
    QVERIFY(store->waitForHeldRead());
    auto own = std::async(std::launch::async, [&] { return keychain.get(kA); });
    const bool ownRead = store->waitForHeldRead(2);  // the reader's own, beside the worker's
    store->openGate();
    QVERIFY(ownRead);
    QCOMPARE(own.get(), std::optional<QString>(QStringLiteral("tok-a")));
    QCOMPARE(store->reads(), (QStringList{kA, kA}));
  }

  // Writes and removals made while the worker still reads win over what it read before them.
  void aWriteDuringTheReadsAheadIsNeverUndone_data() {
    QTest::addColumn<bool>("remove");
    QTest::newRow("stored") << false;
    QTest::newRow("removed") << true;
  }
  void aWriteDuringTheReadsAheadIsNeverUndone() {
    QFETCH(bool, remove);
    auto store = std::make_shared<GatedKeychain>();
    store->put(kA, QStringLiteral("old"));
    store->closeGate();
    PrefetchedKeychain keychain(store);
    keychain.prefetch({[] { return QStringList{kA}; }});
    QVERIFY(store->waitForHeldRead());
    if (remove) {
      keychain.remove(kA);
    } else {
      QVERIFY(keychain.set(QStringLiteral("new"), kA));
    }
    store->openGate();
    QVERIFY(keychain.waitPrefetched(5s));
    const std::optional<QString> expected =
        remove ? std::nullopt : std::optional<QString>(QStringLiteral("new"));
    QCOMPARE(keychain.get(kA), expected);
    keychain.endPrefetch();
    QCOMPARE(keychain.get(kA), expected);
  }

  // The program can end while the store still holds the worker: the object goes at once and
  // nothing is told about the answer that comes later.
  void goingAwayDoesNotWaitForAStoreThatNeverAnswers() {
    auto store = std::make_shared<GatedKeychain>();
    store->closeGate();
    int told = 0;
    QVERIFY(whileTheStoreHoldsTheWorker(*store, [&] {
      PrefetchedKeychain keychain(store);
      QObject::connect(&keychain, &PrefetchedKeychain::prefetched, [&told] { ++told; });
      keychain.prefetch({both});
      return store->waitForHeldRead();
    }));
    QCOMPARE(store->heldReads(), 1);
    store->openGate();
    QTRY_COMPARE(store->reads(), both());
    QCoreApplication::processEvents();
    QCOMPARE(told, 0);
  }

  // Stages run in turn, each reading what the ones before did not; a stage that fails leaves
  // its items to the store and the next stage still runs.
  void stagesReadInTurnAndAFailingOneLeavesItsItemsToTheStore() {
    auto store = std::make_shared<GatedKeychain>();
    store->put(kA, QStringLiteral("tok-a"));
    store->put(kB, QStringLiteral("tok-b"));
    PrefetchedKeychain keychain(store);
    QStringList readBeforeSecondStage;
    keychain.prefetch({[] { return QStringList{kA}; },
                       [&] {
                         readBeforeSecondStage = store->reads();
                         return both();
                       },
                       []() -> QStringList { throw std::runtime_error("no store text"); }});
    QVERIFY(keychain.waitPrefetched(5s));
    QCOMPARE(readBeforeSecondStage, QStringList{kA});
    QCOMPARE(store->reads(), both());  // kA once
    QCOMPARE(keychain.get(kB), std::optional<QString>(QStringLiteral("tok-b")));
    QCOMPARE(store->reads(), both());

    auto failing = std::make_shared<GatedKeychain>();
    failing->put(kA, QStringLiteral("tok-a"));
    PrefetchedKeychain second(failing);
    second.prefetch({[]() -> QStringList { throw std::runtime_error("no store text"); },
                     [] { return QStringList{kB}; }});
    QVERIFY(second.waitPrefetched(5s));
    QCOMPARE(failing->reads(), QStringList{kB});
    QCOMPARE(second.get(kA), std::optional<QString>(QStringLiteral("tok-a")));
    QCOMPARE(failing->reads(), (QStringList{kB, kA}));
  }

  // The first stage (what the start decides on) is told apart from the rest: it is done, and
  // told, while a later stage still waits; whether it found a value is known then.
  void theFirstStageIsDoneWhileALaterOneWaits_data() {
    QTest::addColumn<bool>("token");
    QTest::newRow("token") << true;
    QTest::newRow("none") << false;
  }
  void theFirstStageIsDoneWhileALaterOneWaits() {
    QFETCH(bool, token);
    auto store = std::make_shared<GatedKeychain>();
    if (token) store->put(kA, QStringLiteral("tok-a"));
    store->put(kB, QStringLiteral("tok-b"));
    PrefetchedKeychain keychain(store);
    QSignalSpy firstStage(&keychain, &PrefetchedKeychain::firstStageDone);
    QSignalSpy prefetched(&keychain, &PrefetchedKeychain::prefetched);
    std::promise<void> later;
    keychain.prefetch({[] { return QStringList{kA}; },
                       [go = later.get_future().share()] {
                         go.get();
                         return QStringList{kB};
                       }});
    QVERIFY(keychain.waitFirstStage(5s));
    QCOMPARE(keychain.anyHeld(), token);
    QVERIFY(!keychain.waitPrefetched(0ms));
    QTRY_COMPARE(firstStage.size(), 1);
    QCOMPARE(prefetched.size(), 0);

    later.set_value();
    QVERIFY(keychain.waitPrefetched(5s));
    QTRY_COMPARE(prefetched.size(), 1);
    QCOMPARE(firstStage.size(), 1);
    QVERIFY(keychain.anyHeld());
    keychain.endPrefetch();
    QVERIFY(!keychain.anyHeld());
  }
};

QTEST_GUILESS_MAIN(PrefetchedKeychainTest)
#include "tst_prefetched_keychain.moc"
