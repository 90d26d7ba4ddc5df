// Uploading 25 MB and downloading 200 MB over loopback, each beside a bare libcurl transfer of
// the same bytes on one reused handle, against the fake support server; a 200 MB attachment
// saved into the cache beside curl writing the same file with fsync; a second 1 MB attachment
// over HTTPS on one client beside a bare curl loop. "peak_rss_mb" is the process's peak
// resident memory during the benchmark (reset before it starts); where the server sets the
// pace, CPU time is this process's own.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache/save_attachment.h"
#include "curl_sink.h"
#include "net/api_client.h"
#include "net/root_certs.h"
#include "net/upload.h"
#include "testing/fake_server.h"
#include "util/digest.h"

namespace {

using varnel::testing::FakeServer;

// Measures file transfers through the client against hand-written libcurl loops that move the same
// bytes. The plain HTTP benchmarks take their server, token and payload from shared(), and the
// HTTPS pair uses tls_shared() in builds with the test hooks. The benchmarks with a memory counter
// fetch the shared state first, then reset the peak, run their passes and read the peak last;
// another order would count setup as transfer. The libcurl loops keep one handle for their passes,
// so connections can be reused. A failed pass marks the benchmark as skipped and leaves the loop.
constexpr std::size_t kUploadBytes = 25'000'000;
constexpr std::size_t kDownloadBytes = 200'000'000;

// Members are initialised in declaration order: the server must come first, because the token and
// the file path are requested from it.
struct Shared {
  FakeServer server;
  std::string token = server.issue_token();
  std::string file_path = server.control_post(
      "/__control/file",
      {{"path", "/files/big.bin"}, {"size", kDownloadBytes}, {"range", "ignore"}})["path"];
  std::vector<std::uint8_t> upload = [] {
    std::vector<std::uint8_t> bytes(kUploadBytes);
    // Gives a repeatable pattern of 5, 18, 31 and so on, modulo 256. Neighbouring bytes always
    // differ, so the data holds no run of equal bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + 5);
    return bytes;
  }();
};

// Built on the first call and kept until the program exits, so the server start and the 25 MB fill
// happen once, outside the timed loops.
Shared& shared() {
  static Shared instance;
  return instance;
}

// Makes Linux lower VmHWM to the current resident size, not to zero. Memory still held, such as
// the upload buffer, therefore stays in the next peak.
void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value follows the label in kB: for "VmHWM:  204800 kB" substr(6) drops the label, stod
    // skips the blanks and stops before the unit, and the result is 200.
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Called after an upload pass. The clock is stopped so that the control request does not count,
// and clearing keeps the 25 MB bodies from piling up over the passes.
void between_runs(benchmark::State& state) {
  state.PauseTiming();
  shared().server.clear_requests();  // the server keeps request bodies in its log
  state.ResumeTiming();
}

void BM_Upload(benchmark::State& state) {
  auto& s = shared();
  const auto client = varnel::net::ApiClient::with_token(s.server.base_url(), s.token);
  reset_peak_memory();
  for (auto _ : state) {
    auto message = varnel::net::upload::upload_file(client, 104, s.upload, "big.zip");
    if (!message) {
      // SkipWithError does not end a range-for loop by itself, so the break is needed.
      state.SkipWithError("upload failed");
      break;
    }
    between_runs(state);
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(std::int64_t(state.iterations() * kUploadBytes));
}
// The fixed count bounds the run to 75 MB, and wall-clock time is used because waiting on the
// socket costs no CPU time.
BENCHMARK(BM_Upload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes in the same requests the upload makes (announce, 512 KiB multipart chunks,
// finalise), sent by one reused curl handle without any of the client's checks.
void BM_BareCurlUpload(benchmark::State& state) {
  auto& s = shared();
  const std::string base = s.server.base_url() + "/api.php?mod=support-external/";
  const std::string auth = "Authorization: Bearer " + s.token;
  CURL* curl = curl_easy_init();
  std::string reply;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  // Sends one request and returns the parsed reply. URL, headers and body are replaced on the
  // shared handle; the write callback set above stays in force.
  auto post = [&](const std::string& action, const std::string& type, const std::string& body) {
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, ("Content-Type: " + type).c_str());
    // A header name with nothing after the colon stops libcurl from adding Expect: 100-continue,
    // which could make larger posts wait for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    reply.clear();
    curl_easy_setopt(curl, CURLOPT_URL, (base + action + "&area=frontend").c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The explicit size is needed because a chunk body contains zero bytes, and without it libcurl
    // would measure the body with strlen. POSTFIELDS is not copied, so body must live until the
    // transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_slist_free_all(headers);
    return ok ? nlohmann::json::parse(reply, nullptr, false) : nlohmann::json();
  };
  const auto hex = [](std::span<const std::uint8_t> bytes) {
    return varnel::util::to_hex(varnel::util::sha256(bytes));
  };
  reset_peak_memory();
  for (auto _ : state) {
    const std::span<const std::uint8_t> file(s.upload);
    const auto init = post("upload_init", "application/json",
                           nlohmann::json{{"checksum", hex(file)},
                                          {"filename", "big.zip"},
                                          {"mime_type", "application/zip"},
                                          {"session_id", 104},
                                          {"total_size", file.size()}}
                               .dump());
    const std::string id = init["data"].value("upload_id", "");
    // 25,000,000 bytes give 47 full chunks and a last one of 358,464 bytes, which the min below
    // sizes; the index runs from 0 to 47.
    const std::size_t chunk = 524288;
    for (std::size_t i = 0, offset = 0; offset < file.size(); ++i, offset += chunk) {
      const auto part = file.subspan(offset, std::min(chunk, file.size() - offset));
      // A multipart boundary must not occur in the content; the file's pattern cannot hold its
      // repeated characters.
      const std::string boundary = "----vrnboundary000000000000000000000000";
      std::string body;
      for (const auto& [name, value] : {std::pair<std::string, std::string>{"upload_id", id},
                                        {"chunk_index", std::to_string(i)},
                                        {"chunk_checksum", hex(part)}}) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
      }
      body += "--" + boundary +
              "\r\nContent-Disposition: form-data; name=\"chunk\"; filename=\"chunk\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n";
      body.append(reinterpret_cast<const char*>(part.data()), part.size());
      body += "\r\n--" + boundary + "--\r\n";
      post("upload_chunk", "multipart/form-data; boundary=" + boundary, body);
    }
    const auto done =
        post("upload_finalize", "application/json", nlohmann::json{{"upload_id", id}}.dump());
    if (!done.value("success", false)) {
      state.SkipWithError("bare upload failed");
      break;
    }
    between_runs(state);
  }
  curl_easy_cleanup(curl);
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(std::int64_t(state.iterations() * kUploadBytes));
}
BENCHMARK(BM_BareCurlUpload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download(benchmark::State& state) {
  auto& s = shared();
  const auto client = varnel::net::ApiClient::with_token(s.server.base_url(), s.token);
  reset_peak_memory();
  for (auto _ : state) {
    auto bytes = client.download_file(s.file_path, std::nullopt);
    // The size is checked as well, so a truncated body does not pass for a fast download.
    if (!bytes || bytes->size() != kDownloadBytes) {
      state.SkipWithError("download failed");
      break;
    }
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(std::int64_t(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_Download)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurlDownload(benchmark::State& state) {
  auto& s = shared();
  const std::string url = s.server.base_url() + s.file_path;
  const std::string auth = "Authorization: Bearer " + s.token;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  reset_peak_memory();
  for (auto _ : state) {
    // A fresh buffer sized to the body, as the client's download makes.
    body = std::string();
    // Reserving up front avoids regrowth, which would copy the body and briefly hold the old and
    // new buffers, raising the peak.
    body.reserve(kDownloadBytes);
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != kDownloadBytes) {
      state.SkipWithError("bare download failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(std::int64_t(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_BareCurlDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl write callback that puts the data into the descriptor fd points to. write may take fewer
// bytes than offered, so it loops until the block is out. Returning a count other than the block's
// length, as the 0 on failure does, makes curl_easy_perform fail with a write error.
std::size_t write_to_fd(char* data, std::size_t size, std::size_t count, void* fd) {
  const std::size_t length = size * count;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(*static_cast<int*>(fd), data + done, length - done);
    if (n <= 0) return 0;
    done += std::size_t(n);
  }
  return length;
}

// The process id keeps two running benchmark programs out of each other's directory. Within one
// process both file benchmarks use the same path, and they remove it when done.
std::filesystem::path cache_dir() {
  return std::filesystem::temp_directory_path() /
         ("varnel-bench-cache-" + std::to_string(getpid()));
}

// The attachment into the cache: streamed into the temporary file, synced, renamed. Each pass
// stores different bytes (the previous file is removed), so the whole write happens every time.
void BM_SaveAttachment(benchmark::State& state) {
  auto& s = shared();
  const auto client = varnel::net::ApiClient::with_token(s.server.base_url(), s.token);
  const auto dir = cache_dir();
  reset_peak_memory();
  std::uintmax_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The directory goes before each pass so that no stored copy is left to reuse; the deletion is
    // kept out of the timing.
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
    auto path = varnel::cache::save_attachment(client, s.file_path, std::string("big.bin"),
                                               std::nullopt, dir.string());
    if (!path) {
      state.SkipWithError("save failed");
      break;
    }
    size = std::filesystem::file_size(*path);
  }
  std::filesystem::remove_all(dir);
  if (size != kDownloadBytes) state.SkipWithError("stored size differs");
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(std::int64_t(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_SaveAttachment)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// curl -o file with fsync: the same bytes into a new file on one reused handle.
void BM_BareCurlToFile(benchmark::State& state) {
  auto& s = shared();
  const std::string url = s.server.base_url() + s.file_path;
  const std::string auth = "Authorization: Bearer " + s.token;
  const auto dir = cache_dir();
  std::filesystem::create_directories(dir);
  const auto file = (dir / "big.bin").string();
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  // The handle gets the address of this variable, so a pass can open a new file without setting
  // the option again.
  int fd = -1;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_to_fd);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
  reset_peak_memory();
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(file.c_str());
    state.ResumeTiming();
    // O_EXCL refuses an existing file, which is why the unlink above has to come first.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Evaluated left to right: no transfer without an open file, and no sync after a failed
    // transfer. The fsync lies within the timing, so reaching the disk is part of the measured
    // cost.
    const bool ok = fd >= 0 && curl_easy_perform(curl) == CURLE_OK && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      state.SkipWithError("bare download failed");
      break;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  std::filesystem::remove_all(dir);
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.SetBytesProcessed(std::int64_t(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_BareCurlToFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The TLS cases need the test hooks (an extra trusted authority for the fake server).
#ifdef VARNEL_TEST_HOOKS
// A server over TLS with a 1 MB attachment.
struct TlsShared {
  FakeServer server{{.tls = true}};
  std::string token = server.issue_token();
  std::string file_path = server.control_post(
      "/__control/file", {{"path", "/files/mittel.bin"}, {"size", 1'000'000}})["path"];
  // Runs after the members are set up, so the certificate is available. Both benchmarks call
  // tls_shared() before they build a client or handle, so the authority is registered by then.
  TlsShared() { varnel::net::add_test_root_pem(server.ca_pem()); }
};

TlsShared& tls_shared() {
  static TlsShared instance;
  return instance;
}

// Repeated downloads of the 1 MB attachment over HTTPS on one client (after a first one that
// opens the connection).
void BM_DownloadOverTls(benchmark::State& state) {
  auto& s = tls_shared();
  const auto client = varnel::net::ApiClient::with_token(s.server.base_url(), s.token);
  // A failure here also keeps the timed loop from running, because a state already skipped yields
  // no passes.
  if (!client.download_file(s.file_path, std::nullopt))
    state.SkipWithError("first download failed");
  for (auto _ : state) {
    auto bytes = client.download_file(s.file_path, std::nullopt);
    if (!bytes || bytes->size() != 1'000'000) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * 1'000'000));
}
BENCHMARK(BM_DownloadOverTls)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bare curl loop over HTTPS reusing its handle, trusting the same authority.
void BM_BareCurlOverTls(benchmark::State& state) {
  auto& s = tls_shared();
  const std::string url = s.server.base_url() + s.file_path;
  const std::string auth = "Authorization: Bearer " + s.token;
  const std::string& pem = s.server.ca_pem();
  // NOCOPY makes libcurl keep the pointer, so pem must outlive the handle. The const_cast is there
  // because curl_blob holds a non-const pointer.
  curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  body.reserve(1'000'000);
  if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("first bare download failed");
  for (auto _ : state) {
    // Replacing the string drops the earlier body and its buffer, so each pass pays for its own
    // allocation and the appending callback starts from empty.
    body = std::string();
    body.reserve(1'000'000);
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != 1'000'000) {
      state.SkipWithError("bare download failed");
      break;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(std::int64_t(state.iterations() * 1'000'000));
}
BENCHMARK(BM_BareCurlOverTls)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif  // VARNEL_TEST_HOOKS

}  // namespace

BENCHMARK_MAIN();
