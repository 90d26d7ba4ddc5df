// The live-link mailbox and the socket lane alone, with real threads.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "fakes/fake_web_socket.h"
#include "model/link_mailbox.h"
#include "model/socket_lane.h"

using namespace varnel::app::model;
using varnel::testing::FakeWebSocket;

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class NullListener final : public varnel::app::bindings::FfiWsListener {
 public:
  void onConnected() override {}
  void onDisconnected() override {}
  void onSessionQueued(int64_t) override {}
  void onSessionAssigned(int64_t, std::optional<int64_t>) override {}
  void onSessionTransferred(int64_t, std::optional<int64_t>, std::optional<int64_t>) override {}
  void onSessionClosed(int64_t) override {}
  void onMessage(int64_t, const varnel::app::bindings::FfiMessage&) override {}
};

// A socket whose last release blocks until told (at most 5 s), as a hanging name look-up does.
class SlowToRelease final : public varnel::app::bindings::FfiWebSocketProtocol {
 public:
  SlowToRelease(std::atomic<bool>& mayEnd, std::atomic<bool>& released)
      : mayEnd_(mayEnd), released_(released) {}
  ~SlowToRelease() override {
    QElapsedTimer timer;
    timer.start();
    while (!mayEnd_.load() && timer.elapsed() < 5000) QThread::msleep(1);
    released_ = true;
  }
  void start(std::shared_ptr<varnel::app::bindings::FfiWsListener>) override {}
  void stop() override {}

 private:
  std::atomic<bool>& mayEnd_;
  std::atomic<bool>& released_;
};

}  // namespace

class LinkMailboxTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Posts from several threads run on the main thread, each thread's in its own order.
  void postsFromThreadsRunOnTheMainThreadInOrder() {
    QObject receiver;
    const auto mailbox = LinkMailbox::open(&receiver);
    std::vector<std::vector<int>> seen(3);
    std::atomic<int> offMain{0};
    QThread* const main = QThread::currentThread();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 100; ++i) {
          mailbox->post([&, t, i] {
            if (QThread::currentThread() != main) ++offMain;
            seen[t].push_back(i);
          });
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // Nothing runs before the main thread turns to its events.
    for (const auto& list : seen) QVERIFY(list.empty());
    QVERIFY(waitFor([&] { return seen[0].size() + seen[1].size() + seen[2].size() == 300; }));
    QCOMPARE(offMain.load(), 0);
    for (const auto& list : seen) {
      for (int i = 0; i < 100; ++i) QCOMPARE(list[i], i);
    }
  }

  // Tasks posted before the close but not yet run are dropped, and later posts are ignored, also
  // while another thread keeps posting through the close and the receiver's end.
  void closeDropsQueuedAndLaterTasks() {
    auto receiver = std::make_unique<QObject>();
    const auto mailbox = LinkMailbox::open(receiver.get());
    std::atomic<int> ran{0};
    mailbox->post([&] { ++ran; });
    std::atomic<bool> stop{false};
    std::thread poster([&] {
      while (!stop.load()) mailbox->post([&] { ++ran; });
    });
    QTest::qWait(5);
    mailbox->close();
    const int atClose = ran.load();
    receiver.reset();
    QTest::qWait(20);
    stop = true;
    poster.join();
    QCoreApplication::processEvents();
    QCOMPARE(ran.load(), atClose);
    QVERIFY(!mailbox->isOpen());
  }

  // One lane: a start waits for the stop posted before it.
  void laneStartsOnlyAfterTheStopBeforeIt() {
    QThreadPool pool;
    const auto lane = SocketLane::make(pool);
    auto first = std::make_shared<FakeWebSocket>("ws://a/relay", "t");
    auto second = std::make_shared<FakeWebSocket>("ws://a/relay", "t");
    std::atomic<int> secondStartsDuringStop{-1};
    first->onStop = [&](varnel::app::bindings::FfiWsListener&) {
      QThread::msleep(30);  // a socket thread that takes its time to end
      secondStartsDuringStop = second->starts.load();
    };
    lane->start(first, std::make_shared<NullListener>());
    lane->stop(first);
    lane->start(second, std::make_shared<NullListener>());
    pool.waitForDone();
    QCOMPARE(secondStartsDuringStop.load(), 0);
    QCOMPARE(first->stops.load(), 1);
    QVERIFY(!first->running());
    QVERIFY(second->running());
  }

  // A release that hangs (a name look-up the core waits for) holds up neither the lane's next
  // start nor the caller.
  void slowReleaseHoldsUpNothing() {
    QThreadPool pool;
    const auto lane = SocketLane::make(pool);
    std::atomic<bool> mayEnd{false};
    std::atomic<bool> released{false};
    auto slow = std::make_shared<SlowToRelease>(mayEnd, released);
    lane->start(slow, std::make_shared<NullListener>());
    lane->stop(std::move(slow));
    auto second = std::make_shared<FakeWebSocket>("ws://a/relay", "t");
    lane->start(second, std::make_shared<NullListener>());
    QVERIFY(QTest::qWaitFor([&] { return second->running(); }, 5000));
    QVERIFY(!released.load());
    mayEnd = true;
    pool.waitForDone();
    QVERIFY(released.load());
  }

  // The socket's reference is released on the pool after its stop, not by the lane's caller.
  void stoppedSocketIsReleasedOnThePool() {
    QThreadPool pool;
    const auto lane = SocketLane::make(pool);
    auto socket = std::make_shared<FakeWebSocket>("ws://a/relay", "t");
    std::weak_ptr<FakeWebSocket> watch = socket;
    lane->start(socket, std::make_shared<NullListener>());
    lane->stop(std::move(socket));
    pool.waitForDone();
    QVERIFY(watch.expired());
  }
};

QTEST_GUILESS_MAIN(LinkMailboxTest)
#include "tst_link_mailbox.moc"
