// Latency of the live socket: from the fake relay stamping and sending an event to the
// listener being called, beside a bare aiohttp WebSocket client receiving the same events.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/ws/websocket_service.h"
#include "testing/fake_server.h"

namespace {

using namespace std::chrono_literals;
using varnel::net::ws::WsEvent;

// Compares event delivery times of the program's socket with those of a separate Python client on
// the same relay. Each pass starts a fresh server, subscribes the Python client and then the
// program's socket, posts numbered events, and stops the socket once they have arrived. Arrival
// times are then joined by session id with the send times in the relay's log, and the percentiles
// go into counters. The subscription order matters, because the log analysis takes the second
// connection opened as ours.
constexpr int kEvents = 10000;

// Subtracting the relay's stamps makes sense only if both sides read the same clock; on Linux
// steady_clock is CLOCK_MONOTONIC, which processes on a machine share.
std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Notes when each queued event arrives; the session id names the event.
class StampListener : public varnel::net::ws::WsListener {
 public:
  explicit StampListener(std::size_t capacity) { arrivals_.reserve(capacity); }

  void on_event(WsEvent event) override {
    // Taken first, so sorting out the event type does not add to the latency.
    const auto now = monotonic_ns();
    if (const auto* queued = std::get_if<WsEvent::Queued>(&event.value)) {
      arrivals_.emplace_back(queued->session_id, now);
      // Published after the entry is stored. The main thread polls this count instead of the
      // vector, which it must not read while the socket thread appends.
      count_.store(arrivals_.size(), std::memory_order_release);
    } else if (std::holds_alternative<WsEvent::Connected>(event.value)) {
      connected_.store(true, std::memory_order_release);
    }
  }

  std::size_t count() const { return count_.load(std::memory_order_acquire); }
  bool connected() const { return connected_.load(std::memory_order_acquire); }
  // Only after the socket thread has ended.
  const std::vector<std::pair<std::int64_t, std::int64_t>>& arrivals() const { return arrivals_; }

 private:
  std::vector<std::pair<std::int64_t, std::int64_t>> arrivals_;
  std::atomic<std::size_t> count_{0};
  std::atomic<bool> connected_{false};
};

// Nearest-rank percentile, converted from nanoseconds to microseconds. For 10000 values and p =
// 0.99 the rank is 9900, so sorted index 9899 is taken; the max keeps p = 0 at the first value.
// values must not be empty; it is a copy, so the caller's order stays.
double percentile_us(std::vector<std::int64_t> values, double p) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return static_cast<double>(values[std::max<std::size_t>(rank, 1) - 1]) / 1000.0;
}

// Checks the condition before the deadline, so one that already holds succeeds even with a zero
// bound.
template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void BM_WsEventLatency(benchmark::State& state) {
  for (auto _ : state) {
    varnel::testing::FakeServer server;

    // The bare client subscribes first, so it is sent each event first.
    ::setenv("VARNEL_BENCH_TOKEN", server.issue_token("anna").c_str(), 1);
    const auto script = std::filesystem::path(__FILE__).parent_path() / "ws_latency_client.py";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + server.relay_url() +
                                " " + std::to_string(kEvents);
    // The child inherits the environment at this point, so the variable can be removed from this
    // process right after.
    FILE* bare = ::popen(command.c_str(), "r");
    ::unsetenv("VARNEL_BENCH_TOKEN");
    if (bare == nullptr || !server.wait_for_subscribers(1)) {
      state.SkipWithError("the bare client did not subscribe");
      return;
    }

    auto listener = std::make_shared<StampListener>(kEvents);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread socket(varnel::net::ws::run_socket_thread, server.relay_url(),
                       server.issue_token("clara"), listener, stop, varnel::net::ws::WsTiming{});
    // Events must wait until this subscription stands, or the listener could miss the first ones
    // and never reach the expected count.
    if (!server.wait_for_subscribers(2)) {
      stop->store(true);
      socket.join();
      ::pclose(bare);
      state.SkipWithError("the live socket did not subscribe");
      return;
    }

    // One event per control call, so each is sent on its own rather than in a burst.
    for (int i = 1; i <= kEvents; ++i) {
      server.control_post(
          "/__control/event",
          {{"topic", "support:queued"}, {"data", {{"session_id", i}}}, {"stamp", true}});
    }
    const bool complete = wait_until([&] { return listener->count() >= kEvents; }, 60s);
    // The flag must be set before the join, and the join is what makes reading arrivals() below
    // valid.
    stop->store(true);
    socket.join();

    // Reads until the child closes its output, so closing the pipe does not cut it off while
    // printing.
    std::string bare_line;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, bare) != nullptr) bare_line += chunk;
    ::pclose(bare);
    if (!complete) {
      state.SkipWithError("the live socket missed events");
      return;
    }

    // The relay logs each frame it sent, per connection; ours is the second to open.
    int our_conn = -1;
    std::unordered_map<std::int64_t, std::int64_t> sent_at;
    int opened = 0;
    const auto log = server.relay_log();
    for (const auto& entry : log.at("log")) {
      if (entry.at("kind") == "open" && ++opened == 2) our_conn = entry.at("conn");
      if (entry.at("kind") == "sent" && entry.at("conn") == our_conn) {
        const auto data = nlohmann::json::parse(entry.at("text").get<std::string>()).at("data");
        sent_at[data.at("session_id")] = data.at("sent_ns");
      }
    }
    std::vector<std::int64_t> ours;
    ours.reserve(kEvents);
    for (const auto& [session_id, arrived] : listener->arrivals()) {
      const auto it = sent_at.find(session_id);
      if (it != sent_at.end()) ours.push_back(arrived - it->second);
    }
    // An arrival without a logged send lowers the number and an event delivered twice raises it,
    // so anything but exactly 10000 matches is rejected.
    if (ours.size() != static_cast<std::size_t>(kEvents)) {
      state.SkipWithError("unmatched events");
      return;
    }
    state.counters["ours_p50_us"] = percentile_us(ours, 0.50);
    state.counters["ours_p99_us"] = percentile_us(ours, 0.99);
    try {
      const auto bare_result = nlohmann::json::parse(bare_line);
      state.counters["bare_p50_us"] = bare_result.at("p50_ns").get<double>() / 1000.0;
      state.counters["bare_p99_us"] = bare_result.at("p99_ns").get<double>() / 1000.0;
    } catch (const nlohmann::json::exception&) {
      state.SkipWithError("the bare client reported no result");
    }
  }
}

BENCHMARK(BM_WsEventLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
