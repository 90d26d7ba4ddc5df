// The first request of a fresh process: the core's HTTP agent beside a bare libcurl handle doing
// the same request, over http and over https, against the loopback fake support server. Each
// iteration starts this program again for one request and reports the time that request took
// (manual time; median and spread over the repetitions). Over https neither side trusts the fake
// server's test authority, so both stop at the same point: after loading their trusted roots, the
// handshake and the verdict on the server's certificate. The bare handle reads the same bundle the
// core embeds.
//
// Instructions of the request alone (the CA bundle's parsing shows up in it), for one case:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=measured_first_call
//     bench_first_call --first-call=<varnel|bare> <url>
// ("Collected" in its summary), with the url of a running fake server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "curl_sink.h"
#include "fresh_process.h"
#include "net/http_agent.h"
#include "testing/fake_server.h"

#ifndef VARNEL_CA_BUNDLE_FILE
#error "VARNEL_CA_BUNDLE_FILE names the bundle the core embeds"
#endif

namespace {

constexpr const char* kFlag = "--first-call=";

// Zero when the request got an answer or was refused over TLS as expected.
extern "C" __attribute__((noinline)) int measured_first_call(const char* who, const char* url) {
  if (std::string_view(who) == "varnel") {
    varnel::net::HttpAgent agent;
    const auto outcome = agent.send({varnel::net::HttpMethod::Get, url, {}, std::nullopt});
    const bool tls = std::string_view(url).starts_with("https:");
    return std::holds_alternative<varnel::net::HttpResponse>(outcome) != tls ? 0 : 1;
  }
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_CAINFO, VARNEL_CA_BUNDLE_FILE);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  const bool tls = std::string_view(url).starts_with("https:");
  return (rc == CURLE_OK) != tls ? 0 : 1;
}

int run_child(const char* who, const char* url) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // both sides start from an initialised libcurl
  const auto start = std::chrono::steady_clock::now();
  const int rc = measured_first_call(who, url);
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("%f\n", std::chrono::duration<double>(took).count());
  return rc;
}

// Seconds the request took in a fresh process; negative on failure.
double first_call_in_fresh_process(const std::string& who, const std::string& url) {
  return varnel::bench::numberFromFreshProcess({"bench_first_call", kFlag + who, url});
}

std::string url_of(bool tls) {
  using varnel::testing::FakeServer;
  static FakeServer plain;
  static FakeServer secure({.tls = true});
  const FakeServer& server = tls ? secure : plain;
  return server.base_url() + "/api.php?mod=support-external/theme&area=frontend";
}

void BM_FirstCall(benchmark::State& state, const std::string& who, bool tls) {
  const std::string url = url_of(tls);
  for (auto _ : state) {
    const double seconds = first_call_in_fresh_process(who, url);
    if (seconds < 0) {
      state.SkipWithError("the request failed in its process");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK_CAPTURE(BM_FirstCall, varnel_http, std::string("varnel"), false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCall, bare_curl_http, std::string("bare"), false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCall, varnel_https, std::string("varnel"), true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCall, bare_curl_https, std::string("bare"), true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]).starts_with(kFlag)) {
    return run_child(argv[1] + std::strlen(kFlag), argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
