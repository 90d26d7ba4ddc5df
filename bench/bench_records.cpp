// Decoding a session-list reply into records, beside a plain nlohmann parse of the same bytes.
// Targets: 10,000 sessions decode in at most 0.3 times the plain parse; the per-session cost at
// 100,000 sessions stays within 1.5 times that at 1,000; "peak_above_text" (the peak resident
// memory the decode adds, in multiples of the reply's size) is at most 2.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>

#include "json/read.h"
#include "models/session.h"

namespace {

std::string session_list_text(int count) {
  std::string text = R"({"sessions":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    const std::string id = std::to_string(1000 + i);
    text +=
        R"({"id":)" + id + R"(,"customer_id":)" + std::to_string(50000 + i) +
        R"(,"customer_name":"Kundin )" + id + R"(","customer_email":"kunde)" + id +
        R"(@example.org","customer_phone":null,"customer_info":{"name":"Kundin )" + id +
        R"(","email":"kunde)" + id + R"(@example.org","phone":"+49 30 1234)" + id +
        R"("},"status":")" +
        (i % 3 == 0   ? "queue"
         : i % 3 == 1 ? "active"
                      : "closed") +
        R"(","assigned_agent_id":)" + (i % 3 == 0 ? "null" : "7") + R"(,"assigned_agent_name":)" +
        (i % 3 == 0 ? "null" : R"("Jonas")") +
        R"(,"department_id":"2","last_message":"Guten Tag, ich habe eine Frage zu meiner Bestellung )" +
        id + R"(.","last_message_at":"2026-12-16 09:41:12","unread_count":)" +
        std::to_string(i % 5) + R"(,"created_at":"2026-12-16 09:30:02","channel":"widget"})";
  }
  text += R"(],"queue_count":"3334"})";
  return text;
}

const std::string& reply_text(int count = 10000) {
  static std::map<int, std::string> texts;
  auto& text = texts[count];
  if (text.empty()) text = session_list_text(count);
  return text;
}

void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double resident_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(std::string_view(field).size()));
  }
  return 0;
}

void BM_PlainParse(benchmark::State& state) {
  const std::string& text = reply_text();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

// The decode every typed action uses; state.range(0) sessions. "us_per_session" is the mean
// time per session.
void BM_DecodeSessionList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& text = reply_text(count);
  double peak_above_text = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak_memory();
    const double before = resident_kb("VmRSS:");
    state.ResumeTiming();
    auto reply = varnel::json::read_text<varnel::models::SessionListResponse>(text);
    if (!reply || reply->sessions.size() != std::size_t(count))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(reply);
    state.PauseTiming();
    peak_above_text =
        std::max(peak_above_text, (resident_kb("VmHWM:") - before) * 1024.0 / double(text.size()));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["us_per_session"] =
      benchmark::Counter(double(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
  state.counters["peak_above_text"] = peak_above_text;
}
BENCHMARK(BM_DecodeSessionList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same through the tree (today's fallback), for comparison.
void BM_DecodeSessionListViaTree(benchmark::State& state) {
  const std::string& text = reply_text();
  for (auto _ : state) {
    auto value = varnel::json::parse(text);
    auto reply = varnel::json::read<varnel::models::SessionListResponse>(*value);
    if (!reply || reply->sessions.size() != 10000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSessionListViaTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
