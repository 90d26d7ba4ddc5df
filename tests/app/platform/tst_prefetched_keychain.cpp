// The credential store that reads start-up's items ahead on a thread: answers from what it read
// until the start is over, never older than a write made through it, and never holding up a
// caller of another item or the end of the program.
#include <QSignalSpy>
#include <QTest>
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

  // A store that does not answer: the wait gives up, a read of an item read ahead waits for
  // it, and the answer announces itself once.
  void aSlowStoreIsWaitedForByReadsOfItsItemsOnly() {
    auto store = std::make_shared<GatedKeychain>();
    store->put(kA, QStringLiteral("tok-a"));
    store->closeGate();
    PrefetchedKeychain keychain(store);
    QSignalSpy prefetched(&keychain, &PrefetchedKeychain::prefetched);
    keychain.prefetch({[] { return QStringList{kA}; }});
    store->waitForHeldRead();
    QVERIFY(!keychain.waitPrefetched(20ms));
    QCoreApplication::processEvents();
    QCOMPARE(prefetched.size(), 0);
    store->openGate();
    QCOMPARE(keychain.get(kA), std::optional<QString>(QStringLiteral("tok-a")));
    QVERIFY(keychain.waitPrefetched(0ms));
    QTRY_COMPARE(prefetched.size(), 1);
    QCOMPARE(store->reads(), QStringList{kA});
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
    store->waitForHeldRead();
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

  // The program can end while the store still holds the worker.
  void goingAwayDoesNotWaitForAStoreThatNeverAnswers() {
    auto store = std::make_shared<GatedKeychain>();
    store->closeGate();
    {
      PrefetchedKeychain keychain(store);
      keychain.prefetch({both});
      store->waitForHeldRead();
    }
    QCoreApplication::processEvents();  // nothing is told about it
    store->openGate();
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
};

QTEST_GUILESS_MAIN(PrefetchedKeychainTest)
#include "tst_prefetched_keychain.moc"
