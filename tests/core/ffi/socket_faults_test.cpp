// The live socket object under attack: start and stop racing on many threads, a peer that
// never answers the close frame, and a name look-up that hangs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffi/socket_object.h"
#include "testing/raw_server.h"

namespace varnel::ffi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using varnel::testing::RawServer;

// Shared between the test thread and the listeners on socket threads, hence atomic. Listeners hold
// it through a shared_ptr, so one that is destroyed late still has a place to count.
struct Counts {
  std::atomic<int> made{0};
  std::atomic<int> released{0};
  std::atomic<int> connected{0};
  std::atomic<int> disconnected{0};
};

// Counts what reaches it and its own release (which happens when its socket thread ends).
class CountingListener final : public FfiWsListener {
 public:
  // Counting at construction includes listeners that the socket turns away, so made equals
  // released just when none is still held anywhere.
  explicit CountingListener(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {
    ++counts_->made;
  }
  ~CountingListener() override { ++counts_->released; }
  void on_connected() override { ++counts_->connected; }
  void on_disconnected() override { ++counts_->disconnected; }
  void on_session_queued(std::int64_t) override {}
  void on_session_assigned(std::int64_t, std::optional<std::int64_t>) override {}
  void on_session_transferred(std::int64_t, std::optional<std::int64_t>,
                              std::optional<std::int64_t>) override {}
  void on_session_closed(std::int64_t) override {}
  void on_message(std::int64_t, FfiMessage) override {}

 private:
  std::shared_ptr<Counts> counts_;
};

// Ends the test program when `work` has not finished in time: a deadlock would otherwise hang
// the whole run instead of failing it.
template <class Work>
void within_or_abort(std::chrono::seconds bound, const char* what, Work&& work) {
  // The watchdog captures these locals by reference, so it has to be joined before the function
  // returns.
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate is tested under the lock before waiting, so work that finishes before the
    // watchdog gets this far is still noticed, and a spurious wake-up does not end the wait.
    if (!changed.wait_for(lock, bound, [&] { return done; })) {
      std::fprintf(stderr, "hung: %s\n", what);
      // A failed expectation would not help here: the stuck call would still keep work() from
      // returning.
      std::abort();
    }
  });
  work();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  watchdog.join();
}

// A loopback port that nothing listens on.
std::uint16_t closed_port() {
  // The temporary server exists just long enough to yield a port number; it is destroyed on
  // return, so later connection attempts to that port find no server.
  RawServer probe([](int, const std::atomic<bool>&) {});
  return probe.port();
}

std::size_t thread_count() {
  // Linux lists one entry per thread of the process in this directory. The result is 0 if it
  // cannot be opened.
  std::size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++n;
    }
    ::closedir(dir);
  }
  return n;
}

TEST(SocketFaults, StartAndStopRacingOnManyThreads) {
  struct Case {
    const char* name;
    int threads;
    int rounds;
  };
  // The cases make 2 * 200 = 400 and 8 * 60 = 480 listeners, all through one socket per case.
  for (const Case& c : {Case{"two threads", 2, 200}, Case{"eight threads", 8, 60}}) {
    SCOPED_TRACE(c.name);
    auto counts = std::make_shared<Counts>();
    net::ws::WsTiming timing;
    timing.wait_slice = 2ms;
    FfiWebSocket socket("http://127.0.0.1:" + std::to_string(closed_port()) + "/relay", "tok",
                        timing);
    // Lines the threads up at the start of each round, so their start and stop calls overlap
    // instead of drifting apart.
    std::barrier sync(c.threads);
    std::atomic<long long> slowest_ns{0};
    within_or_abort(120s, "start/stop race", [&] {
      std::vector<std::thread> callers;
      for (int t = 0; t < c.threads; ++t) {
        callers.emplace_back([&] {
          for (int round = 0; round < c.rounds; ++round) {
            sync.arrive_and_wait();
            // Each start brings its own listener, even when another thread's start has already
            // won; the socket must release the losing ones too.
            socket.start(std::make_unique<CountingListener>(counts));
            const auto begun = Clock::now();
            socket.stop();
            const long long took = (Clock::now() - begun).count();
            long long seen = slowest_ns.load();
            // Keeps the maximum without a lock. A failed exchange reloads seen: with took 9 and
            // seen 5, if another thread has stored 7, seen becomes 7 and the loop tries again; if
            // it has stored 12, the loop ends and 12 stays.
            while (took > seen && !slowest_ns.compare_exchange_weak(seen, took)) {
            }
          }
        });
      }
      for (auto& caller : callers) caller.join();
    });
    EXPECT_LT(std::chrono::nanoseconds(slowest_ns.load()), 10s);
    // Every listener was released: no socket thread is left running.
    EXPECT_EQ(counts->made, c.threads * c.rounds);
    // The socket is still alive here, so the releases must come from the start and stop calls and
    // not from its destructor. Each thread's last call is a stop, so no run may outlast the race.
    EXPECT_EQ(counts->released.load(), counts->made.load());
  }
}

// Computes the reply the WebSocket handshake demands: the client's key joined to the protocol's
// fixed text, hashed with SHA-1 and Base64-encoded. The 20-byte digest becomes 28 characters.
std::string accept_key(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
  unsigned char encoded[64];
  // Returns the length without the terminating NUL it also writes, so 29 of the 64 bytes are used.
  const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

// Accepts the WebSocket upgrade, then reads frames and never answers any, not even a close.
// Remembers the opcodes of the frames the client sent.
class SilentPeer {
 public:
  // The handler uses the mutex and the opcode list through this, so they must be constructed
  // before server_ can accept a connection; the member order ensures that.
  SilentPeer() : server_([this](int fd, const std::atomic<bool>& done) { serve(fd, done); }) {}

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_.port()) + "/relay"; }

  bool wait_for_close_frame(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      // Opcode 0x8 is a close frame. The whole history is searched, so a frame that came in before
      // this call counts as well.
      return std::find(opcodes_.begin(), opcodes_.end(), 0x8) != opcodes_.end();
    });
  }

 private:
  void serve(int fd, const std::atomic<bool>& done) {
    const std::string head = RawServer::read_head(fd, done);
    const auto at = head.find("Sec-WebSocket-Key: ");
    if (at == std::string::npos) return;
    const auto end = head.find("\r\n", at);
    // 19 is the length of the header name with its colon and space, so the key runs from there to
    // the end of the line.
    const std::string key = head.substr(at + 19, end - at - 19);
    RawServer::write_all(fd,
                         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                             accept_key(key) + "\r\n\r\n");
    // Carries over between reads, since one read may end in the middle of a frame or bring
    // several.
    std::string bytes;
    char buffer[4096];
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      // The 20 ms limit makes the loop look at done regularly, so shutting the server down does
      // not hang on an idle connection.
      if (::poll(&p, 1, 20) != 1) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      bytes.append(buffer, static_cast<std::size_t>(n));
      parse_frames(bytes);
    }
  }

  // Takes the complete client frames (always masked) off the front of bytes.
  void parse_frames(std::string& bytes) {
    // Stops at the first incomplete frame and leaves its bytes for the next read. A close frame
    // with a two-byte status has 2 + 4 header bytes and 2 of payload, so 8 bytes are removed.
    for (;;) {
      if (bytes.size() < 2) return;
      const auto b0 = static_cast<unsigned char>(bytes[0]);
      const auto b1 = static_cast<unsigned char>(bytes[1]);
      // The top bit is the mask flag and is cut off. A value of 126 means that the real length
      // follows as 16 bits, high byte first.
      std::size_t length = b1 & 0x7F;
      std::size_t header = 2;
      if (length == 126) {
        if (bytes.size() < 4) return;
        length = (static_cast<unsigned char>(bytes[2]) << 8) | static_cast<unsigned char>(bytes[3]);
        header = 4;
      } else if (length == 127) {
        return;  // never sent by the client here
      }
      header += 4;  // mask
      if (bytes.size() < header + length) return;
      {
        std::lock_guard lock(mutex_);
        // The low four bits are the opcode; the top bit marks a final fragment, so 0x88 is stored
        // as 8.
        opcodes_.push_back(b0 & 0x0F);
      }
      changed_.notify_all();
      bytes.erase(0, header + length);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> opcodes_;
  RawServer server_;  // last: its threads stop before the members above go
};

TEST(SocketFaults, StopDoesNotWaitForASilentPeer) {
  SilentPeer peer;
  auto counts = std::make_shared<Counts>();
  FfiWebSocket socket(peer.url(), "tok");
  socket.start(std::make_unique<CountingListener>(counts));
  const auto deadline = Clock::now() + 20s;
  while (counts->connected == 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(counts->connected, 1);

  const auto begun = Clock::now();
  socket.stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
  std::printf("stop against a silent peer: %lld ms\n", static_cast<long long>(took.count()));
  RecordProperty("stop_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, 1s);
  // Read without waiting: both callbacks must have happened by the time stop returns.
  EXPECT_EQ(counts->disconnected, 1);
  EXPECT_EQ(counts->released, 1);
  // The close frame still went out.
  EXPECT_TRUE(peer.wait_for_close_frame(5s));
}

// A look-up that hangs until released, counting how many run.
struct HangingLookup {
  // The mutex guards the three fields below. The one condition variable serves both directions:
  // look-ups announce that they have started, and the test announces the release.
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int started = 0;
  int running = 0;

  net::ws::NameLookup function() {
    // Captures this, so the struct must outlive each socket that holds the function.
    return [this](const std::string&, const std::string&) {
      std::unique_lock lock(mutex);
      ++started;
      ++running;
      changed.notify_all();
      // Waiting gives up the mutex, so several look-ups can hang at once while the test reads the
      // counters.
      changed.wait(lock, [&] { return released; });
      --running;
      return std::vector<std::string>{};
    };
  }
  bool wait_started(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return started >= n; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
};

TEST(SocketFaults, HangingLookupsAreBoundedToOnePerSocket) {
  for (const int sockets : {1, 3}) {
    SCOPED_TRACE(std::to_string(sockets) + " sockets");
    HangingLookup lookup;
    net::ws::WsTiming timing;
    timing.lookup = lookup.function();
    timing.transport.stop_poll = 2ms;
    auto counts = std::make_shared<Counts>();
    std::vector<std::unique_ptr<FfiWebSocket>> all;
    for (int i = 0; i < sockets; ++i) {
      all.push_back(std::make_unique<FfiWebSocket>("ws://haengt.invalid/relay", "tok", timing));
    }
    // Taken after the sockets are built and before the first start, so a later increase comes from
    // the runs.
    const std::size_t threads_before = thread_count();
    within_or_abort(120s, "start/stop with a hanging look-up", [&] {
      for (int i = 0; i < sockets; ++i) {
        all[i]->start(std::make_unique<CountingListener>(counts));
        // Waits for i + 1 because the sockets share one counter. Once it passes, this socket's
        // look-up is hanging, so the stops below all meet one in progress.
        ASSERT_TRUE(lookup.wait_started(i + 1));
      }
      for (int cycle = 0; cycle < 100; ++cycle) {
        for (auto& socket : all) {
          socket->stop();
          socket->start(std::make_unique<CountingListener>(counts));
        }
      }
      for (auto& socket : all) socket->stop();
    });
    {
      std::lock_guard lock(lookup.mutex);
      // With three sockets, the 300 restarts above must leave this at 3: a restarted socket may
      // not begin a second look-up while its first hangs.
      EXPECT_EQ(lookup.started, sockets);
      EXPECT_EQ(lookup.running, sockets);
    }
    // The look-ups still hang, but nothing else remains: one thread per socket.
    EXPECT_LE(thread_count(), threads_before + static_cast<std::size_t>(sockets));
    // The hanging look-ups must not keep listeners alive, so the counts match even before the
    // release.
    EXPECT_EQ(counts->released.load(), counts->made.load());

    // Must come before the sockets are destroyed, which waits for the look-ups; the other way
    // round would block for good.
    lookup.release();
    all.clear();  // waits for the look-ups, which end now
    std::lock_guard lock(lookup.mutex);
    EXPECT_EQ(lookup.running, 0);
  }
}

}  // namespace
}  // namespace varnel::ffi
