// Decoding a session-list reply of 10,000 sessions into records, beside a plain parse of the
// same bytes. Target: the whole decode costs at most 2.5 times the plain parse.
#include <benchmark/benchmark.h>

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

const std::string& reply_text() {
  static const std::string text = session_list_text(10000);
  return text;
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

void BM_DecodeSessionList(benchmark::State& state) {
  const std::string& text = reply_text();
  for (auto _ : state) {
    auto reply = varnel::json::read_text<varnel::models::SessionListResponse>(text);
    if (!reply || reply->sessions.size() != 10000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSessionList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
