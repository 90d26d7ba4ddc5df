// A session list of 10,000 sessions: decoding the server's JSON alone, against converting the
// decoded list to interface records and lowering it into its buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "ffi/codec.h"
#include "ffi/records.h"
#include "json/read.h"
#include "models/session.h"

namespace {

constexpr int kSessions = 10000;

std::string session_list_json() {
  static const char* kStatuses[] = {"bot", "queue", "active", "closed"};
  nlohmann::json sessions = nlohmann::json::array();
  for (int i = 0; i < kSessions; ++i) {
    // Fields vary by index so that the records differ. The first session (i = 0) is a bot one with
    // an empty e-mail, customer_info and an agent; the second is queued, with an e-mail but
    // neither of the other two.
    nlohmann::json s = {
        {"id", i + 1},
        {"customer_id", 5000 + i},
        {"customer_name", "Kundin " + std::to_string(i)},
        {"customer_email", i % 3 == 0 ? "" : "kunde" + std::to_string(i) + "@example.org"},
        {"status", kStatuses[i % 4]},
        {"department_id", i % 7},
        {"last_message", "Guten Tag, ich habe eine Frage zu meiner Bestellung Nummer " +
                             std::to_string(100000 + i) + "."},
        {"last_message_at", "2026-12-16 10:15:00"},
        {"unread_count", i % 5},
        {"created_at", "2026-12-16 09:00:00"},
    };
    // The same condition empties customer_email above, so just the sessions without an e-mail of
    // their own carry one in customer_info.
    if (i % 3 == 0) {
      s["customer_info"] = {{"name", "Info " + std::to_string(i)},
                            {"email", "info" + std::to_string(i) + "@example.org"},
                            {"phone", "+49 30 1234567"}};
    }
    // For odd i both agent keys are absent, not null.
    if (i % 2 == 0) {
      s["assigned_agent_id"] = 3;
      s["assigned_agent_name"] = "Anna Agent";
    }
    sessions.push_back(std::move(s));
  }
  // A queue_count of 2500 agrees with the rows: one status in four is "queue".
  return nlohmann::json{{"sessions", sessions}, {"queue_count", 2500}}.dump();
}

const std::string& fixture() {
  // Built on the first call. The benchmarks fetch it before their loops, so generating the text is
  // not timed.
  static const std::string text = session_list_json();
  return text;
}

varnel::models::SessionListResponse decode(const std::string& text) {
  auto decoded = varnel::json::read_text<varnel::models::SessionListResponse>(text);
  // The text is this program's own, so a failed decode leaves nothing worth measuring and ends the
  // process.
  if (!decoded) std::abort();
  return std::move(decoded).value();
}

// Takes the reply by value and moves it on, so a caller gives up its list. The returned buffer has
// to go to release once.
ByteBuffer convert_and_lower(varnel::models::SessionListResponse reply) {
  return varnel::ffi::lower_to_buffer(varnel::ffi::FfiSessionList::from(std::move(reply)));
}

void release(ByteBuffer buffer) {
  varnel::ffi::ByteArray::adopt(buffer);
}

// The record decoding alone.
void BM_DecodeSessionList(benchmark::State& state) {
  const std::string& text = fixture();
  for (auto _ : state) {
    // The reply is destroyed at the end of each iteration with the clock running, so freeing the
    // records is part of the decoding time.
    auto reply = decode(text);
    benchmark::DoNotOptimize(reply.sessions.data());
  }
  // Counts sessions, not lists, so the rate reads as sessions per second.
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_DecodeSessionList)->Unit(benchmark::kMillisecond);

// Conversion to interface records and lowering into the result buffer, on an already decoded
// list (the copy each iteration needs is not timed).
void BM_ConvertAndLowerSessionList(benchmark::State& state) {
  const auto decoded = decode(fixture());
  for (auto _ : state) {
    state.PauseTiming();
    // Lowering consumes its argument, so each iteration needs a fresh copy while decoded stays
    // intact.
    auto reply = decoded;
    state.ResumeTiming();
    ByteBuffer buffer = convert_and_lower(std::move(reply));
    benchmark::DoNotOptimize(buffer.data);
    // Releasing the buffer is left out of the time here but counted in
    // BM_DecodeConvertAndLowerSessionList, so the two partial times need not add up to the whole.
    state.PauseTiming();
    release(buffer);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_ConvertAndLowerSessionList)->Unit(benchmark::kMillisecond);

// The whole way a session list takes: decode, convert, lower.
void BM_DecodeConvertAndLowerSessionList(benchmark::State& state) {
  const std::string& text = fixture();
  for (auto _ : state) {
    // The decoded list is a temporary and moves straight into the conversion, so no copy is made
    // and the clock never has to pause.
    ByteBuffer buffer = convert_and_lower(decode(text));
    benchmark::DoNotOptimize(buffer.data);
    release(buffer);
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_DecodeConvertAndLowerSessionList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
