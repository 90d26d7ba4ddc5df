// Decoding a session-list reply into records, beside a plain nlohmann parse and a bare simdjson
// DOM parse of the same bytes.
//
// Time: BM_DecodeReply reads the reply body as every typed action does (envelope and records,
// the body handed over with room after it as the request engine does); BM_BareDomParse is
// simdjson's DOM parser alone on the same body, one parser reused. "us_per_session" is the mean
// time per session of BM_DecodeSessionList; it stays within 1.5 times from 1,000 to 100,000.
//
// Memory: BM_DecodePeak runs each case in a fresh process of this program (a heap that earlier
// iterations grew would hide the peak) and reports "peak_above_reply": the peak resident memory
// the case adds while it runs, in multiples of the reply's size, records kept until the peak is
// read. Target for the decode: at most 2.5 for 10,000 sessions. "simdjson_dom" is the bare DOM
// parse, the baseline.
//
// Parked memory: BM_ParkedAfterLoads runs, in a fresh process set up as the program sets up
// its heap, four threads that each take the reply through the engine's last steps (body handed
// over, records read and dropped) three times, each time inside the guard every interface call
// holds ("released") or without it ("kept"), and reports what stays resident after the threads
// have ended, in multiples of the reply's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "json/fast_value.h"
#include "json/read.h"
#include "models/session.h"
#include "net/api_client.h"
#include "util/heap_release.h"

namespace {

// The "data" object of a session_list reply with `count` sessions.
void append_session_list(std::string& text, int count) {
  text += R"({"sessions":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    const std::string id = std::to_string(1000 + i);
    text += R"({"id":)";
    text += id;
    text += R"(,"customer_id":)";
    text += std::to_string(50000 + i);
    text += R"(,"customer_name":"Kundin )";
    text += id;
    text += R"(","customer_email":"kunde)";
    text += id;
    text += R"(@example.org","customer_phone":null,"customer_info":{"name":"Kundin )";
    text += id;
    text += R"(","email":"kunde)";
    text += id;
    text += R"(@example.org","phone":"+49 30 1234)";
    text += id;
    text += R"("},"status":")";
    text += i % 3 == 0 ? "queue" : i % 3 == 1 ? "active" : "closed";
    text += R"(","assigned_agent_id":)";
    text += i % 3 == 0 ? "null" : "7";
    text += R"(,"assigned_agent_name":)";
    text += i % 3 == 0 ? "null" : R"("Jonas")";
    text += R"(,"department_id":"2","last_message":"Guten Tag, ich habe eine Frage zu meiner )";
    text += R"(Bestellung )";
    text += id;
    text += R"(.","last_message_at":"2026-12-16 09:41:12","unread_count":)";
    text += std::to_string(i % 5);
    text += R"(,"created_at":"2026-12-16 09:30:02","channel":"widget"})";
  }
  text += R"(],"queue_count":"3334"})";
}

// The whole reply body, with the room after it that the request engine leaves.
std::string reply_body(int count) {
  std::string text = R"({"success":true,"data":)";
  append_session_list(text, count);
  text += '}';
  text.reserve(text.size() + varnel::json::kFastReadPadding);
  return text;
}

// The data object alone, with room after it.
std::string data_text(int count) {
  std::string text;
  append_session_list(text, count);
  text.reserve(text.size() + varnel::json::kFastReadPadding);
  return text;
}

const std::string& cached(std::map<int, std::string>& texts, int count, std::string (*make)(int)) {
  auto& text = texts[count];
  if (text.empty()) text = make(count);
  return text;
}

const std::string& body_of(int count) {
  static std::map<int, std::string> texts;
  return cached(texts, count, reply_body);
}

const std::string& data_of(int count) {
  static std::map<int, std::string> texts;
  return cached(texts, count, data_text);
}

void BM_PlainParse(benchmark::State& state) {
  const std::string& text = data_of(10000);
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

void BM_BareDomParse(benchmark::State& state) {
  const std::string& text = body_of(10000);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS)
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareDomParse)->Unit(benchmark::kMillisecond);

void BM_DecodeReply(benchmark::State& state) {
  const std::string& text = body_of(10000);
  for (auto _ : state) {
    auto reply = varnel::net::read_envelope<varnel::models::SessionListResponse>(text);
    if (!reply || reply->sessions.size() != 10000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeReply)->Unit(benchmark::kMillisecond);

// The records alone from the data object; state.range(0) sessions.
void BM_DecodeSessionList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& text = data_of(count);
  for (auto _ : state) {
    auto reply = varnel::json::read_text<varnel::models::SessionListResponse>(text, true);
    if (!reply || reply->sessions.size() != std::size_t(count))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["us_per_session"] =
      benchmark::Counter(double(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeSessionList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same through the tree (the reference reader), for comparison.
void BM_DecodeSessionListViaTree(benchmark::State& state) {
  const std::string& text = data_of(10000);
  for (auto _ : state) {
    auto value = varnel::json::parse(text);
    auto reply = varnel::json::read<varnel::models::SessionListResponse>(*value);
    if (!reply || reply->sessions.size() != 10000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSessionListViaTree)->Unit(benchmark::kMillisecond);

// ---- Peak memory, one fresh process per case ----

constexpr int kPeakSessions = 10000;
constexpr const char* kPeakFlag = "--peak-case=";

double status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(std::strlen(field)));
  }
  return -1;
}

// Runs in the child: builds the reply, gives the building's garbage back, resets the peak,
// runs the case and prints the peak it added over the reply's size.
int run_parked_case(bool release);

int run_peak_case(const std::string& name) {
  if (name == "parked_kept" || name == "parked_released") {
    return run_parked_case(name == "parked_released");
  }
  const std::string text = reply_body(kPeakSessions);
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
  const double before = status_kb("VmRSS:");
  bool ok = false;
  if (name == "records") {
    auto reply = varnel::net::read_envelope<varnel::models::SessionListResponse>(text);
    ok = reply && reply->sessions.size() == std::size_t(kPeakSessions);
    benchmark::DoNotOptimize(reply);
    const double peak = status_kb("VmHWM:");
    if (ok) std::printf("%f\n", (peak - before) * 1024.0 / double(text.size()));
  } else if (name == "simdjson_dom") {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    ok = parser.parse(text.data(), text.size(), false).get(root) == simdjson::SUCCESS;
    benchmark::DoNotOptimize(root);
    const double peak = status_kb("VmHWM:");
    if (ok) std::printf("%f\n", (peak - before) * 1024.0 / double(text.size()));
  }
  return ok ? 0 : 1;
}

// One load as an interface call makes it: the body handed over by the engine, the records
// read, then dropped, with or without the guard of the interface calls.
bool load_once(const std::string& text, bool release) {
  std::optional<varnel::util::ReleaseAfterLargeLoad> guard;
  if (release) guard.emplace();
  varnel::net::HttpResponse response;
  response.status = 200;
  response.body = text;
  auto body = varnel::net::body_string(std::move(response));
  if (!body) return false;
  auto reply = varnel::net::read_envelope<varnel::models::SessionListResponse>(*body);
  return reply && reply->sessions.size() == std::size_t(kPeakSessions);
}

int run_parked_case(bool release) {
  // As the program's start sets up its heap.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_ARENA_MAX, 2);
  const std::string text = reply_body(kPeakSessions);
  malloc_trim(0);
  const double before = status_kb("VmRSS:");
  std::atomic<bool> ok = true;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) ok = load_once(text, release) && ok;
    });
  }
  for (auto& thread : threads) thread.join();
  const double after = status_kb("VmRSS:");
  if (ok) std::printf("%f\n", (after - before) * 1024.0 / double(text.size()));
  return ok ? 0 : 1;
}

// Starts this program again for one case and reads the number it prints; negative on failure.
double peak_in_fresh_process(const std::string& name) {
  return varnel::bench::numberFromFreshProcess({"bench_records", kPeakFlag + name});
}

void BM_DecodePeak(benchmark::State& state, const std::string& name) {
  double ratio = 0;
  for (auto _ : state) {
    ratio = peak_in_fresh_process(name);
    if (ratio < 0) state.SkipWithError("the case failed in its process");
  }
  state.counters["peak_above_reply"] = ratio;
}
BENCHMARK_CAPTURE(BM_DecodePeak, records, std::string("records"))
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePeak, simdjson_dom, std::string("simdjson_dom"))
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_ParkedAfterLoads(benchmark::State& state, const std::string& name) {
  double ratio = 0;
  for (auto _ : state) {
    ratio = peak_in_fresh_process(name);
    if (ratio < 0) state.SkipWithError("the case failed in its process");
  }
  state.counters["parked_above_reply"] = ratio;
}
BENCHMARK_CAPTURE(BM_ParkedAfterLoads, kept, std::string("parked_kept"))
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParkedAfterLoads, released, std::string("parked_released"))
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kPeakFlag)) {
    return run_peak_case(std::string(argv[1] + std::strlen(kPeakFlag)));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
