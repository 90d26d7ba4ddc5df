// Sequential "me" calls, and a session_list of 10,000 sessions, through ApiClient beside a bare
// libcurl loop on one reused handle fetching the same bytes, against the loopback fake support
// server. CPU time is this process's own; the server sets the pace of the wall time. The
// "connections" counter is the number of TCP connections the server saw for the run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <set>
#include <string>

#include "curl_sink.h"
#include "net/api_client.h"
#include "testing/fake_server.h"

namespace {

using varnel::testing::FakeServer;

// The order of the members matters: token's initialiser calls server, which must be constructed
// first.
struct Shared {
  FakeServer server;
  std::string token = server.issue_token();
};

Shared& shared() {
  // Built on the first call and kept until the process ends, so all benchmarks here share one
  // server, its request log and its scripted replies.
  static Shared instance;
  return instance;
}

double connections_since(std::size_t first) {
  // Counts distinct connection ids: 1000 calls over one kept connection give 1, a new connection
  // for each call gives 1000.
  std::set<int> seen;
  for (const auto& request : shared().server.requests(first))
    if (request.action == "me") seen.insert(request.conn);
  return double(seen.size());
}

std::size_t log_size() {
  return shared().server.requests().size();
}

void BM_ApiClientMe(benchmark::State& state) {
  auto& s = shared();
  const auto client = varnel::net::ApiClient::with_token(s.server.base_url(), s.token);
  // The log's length marks where this run begins, so requests logged by earlier runs stay out of
  // the connections counter.
  const std::size_t first = log_size();
  for (auto _ : state) {
    auto me = client.me();
    if (!me) {
      // SkipWithError only marks the run as failed; the break is what leaves the loop.
      state.SkipWithError(me.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(me->user.id);
  }
  state.counters["connections"] = connections_since(first);
}
// A fixed count spares the library its trial runs to find one, so the counter here and in
// BM_BareCurlMe covers the same number of calls.
BENCHMARK(BM_ApiClientMe)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_BareCurlMe(benchmark::State& state) {
  auto& s = shared();
  const std::string url = s.server.base_url() + "/api.php?mod=support-external/me&area=frontend";
  const std::string auth = "Authorization: Bearer " + s.token;
  // One handle for the whole run lets libcurl keep its connection open between iterations. It is
  // set up before the loop, outside the timed part.
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const std::size_t first = log_size();
  for (auto _ : state) {
    body.clear();
    long status = 0;
    // The status is read as well because curl_easy_perform also reports success for a 4xx or 5xx
    // reply. CURLINFO_RESPONSE_CODE writes a long, so status must be one.
    if (curl_easy_perform(curl) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
      state.SkipWithError("bare request failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["connections"] = connections_since(first);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_BareCurlMe)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The session_list reply of 10,000 sessions, served as it stands for every request.
const std::string& install_session_list() {
  // The static's initialiser runs once, so the list is built and scripted by whichever benchmark
  // asks first. Both callers ask before their timed loop.
  static const std::string action = [] {
    nlohmann::json sessions = nlohmann::json::array();
    for (int i = 0; i < 10000; ++i) {
      const std::string id = std::to_string(1000 + i);
      // Every third session, from i = 0, is queued and has no agent; the rest are active with
      // agent 7. Of 10,000 sessions 3,334 are queued, which is the queue_count sent below.
      sessions.push_back(
          {{"id", 1000 + i},
           {"customer_id", 50000 + i},
           {"customer_name", "Kundin " + id},
           {"customer_email", "kunde" + id + "@example.org"},
           {"customer_phone", nullptr},
           {"customer_info", {{"name", "Kundin " + id}, {"phone", "+49 30 " + id}}},
           {"status", i % 3 == 0 ? "queue" : "active"},
           {"assigned_agent_id", i % 3 == 0 ? nlohmann::json() : nlohmann::json(7)},
           {"department_id", "2"},
           {"last_message", "Guten Tag, ich habe eine Frage zu meiner Bestellung " + id},
           {"last_message_at", "2026-12-16 09:41:12"},
           {"unread_count", i % 5},
           {"created_at", "2026-12-16 09:30:02"}});
    }
    shared().server.script_fault(
        "session_list",
        {{"kind", "raw"},
         {"status", 200},
         {"times", -1},
         {"json",
          {{"success", true}, {"data", {{"sessions", sessions}, {"queue_count", "3334"}}}}}});
    return std::string("session_list");
  }();
  return action;
}

void BM_ApiClientSessionList(benchmark::State& state) {
  auto& s = shared();
  install_session_list();
  const auto client = varnel::net::ApiClient::with_token(s.server.base_url(), s.token);
  for (auto _ : state) {
    auto list = client.session_list("all", 0);
    // Checking the count keeps a reply that decodes but holds fewer sessions from passing as a
    // fast result.
    if (!list || list->sessions.size() != 10000) {
      state.SkipWithError("session_list failed");
      break;
    }
    benchmark::DoNotOptimize(list->sessions.data());
  }
}
BENCHMARK(BM_ApiClientSessionList)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurlSessionList(benchmark::State& state) {
  auto& s = shared();
  install_session_list();
  // Asks for list type all and department 0, the arguments BM_ApiClientSessionList passes to
  // session_list.
  const std::string url = s.server.base_url() +
                          "/api.php?mod=support-external/session_list&area=frontend&list_type=all"
                          "&department_id=0";
  const std::string auth = "Authorization: Bearer " + s.token;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl offers gzip to the server and unpacks such a reply itself, so body holds the plain
  // JSON and the unpacking is part of the time.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    // Ten thousand sessions of 100 bytes already make 1,000,000, so a short error reply fails here
    // without a look at the status or the JSON.
    if (curl_easy_perform(curl) != CURLE_OK || body.size() < 1000000) {
      state.SkipWithError("bare request failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_BareCurlSessionList)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
