// Sequential "me" calls through ApiClient beside a bare libcurl loop on one reused handle,
// both against the loopback fake support server. The "connections" counter is the number of
// TCP connections the server saw for the run.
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

struct Shared {
  FakeServer server;
  std::string token = server.issue_token();
};

Shared& shared() {
  static Shared instance;
  return instance;
}

double connections_since(std::size_t first) {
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
  const std::size_t first = log_size();
  for (auto _ : state) {
    auto me = client.me();
    if (!me) {
      state.SkipWithError(me.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(me->user.id);
  }
  state.counters["connections"] = connections_since(first);
}
BENCHMARK(BM_ApiClientMe)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_BareCurlMe(benchmark::State& state) {
  auto& s = shared();
  const std::string url = s.server.base_url() + "/api.php?mod=support-external/me&area=frontend";
  const std::string auth = "Authorization: Bearer " + s.token;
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

}  // namespace

BENCHMARK_MAIN();
