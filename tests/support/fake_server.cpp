// Child-process launcher and control client of the fake support server.
#include "testing/fake_server.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef VARNEL_FAKE_SERVER_SCRIPT
#error "VARNEL_FAKE_SERVER_SCRIPT must name the server script"
#endif
#ifndef VARNEL_PYTHON
#define VARNEL_PYTHON "/usr/bin/python3"
#endif

namespace varnel::testing {

namespace {

using json = nlohmann::json;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Collects six bits per character and emits a byte as soon as eight are there. TWE= runs so: T
// (19) and W (22) make 1238, which shifted right by the 4 spare bits is 77, M; E (4) makes 79236,
// which shifted by 2 and masked is 97, a. The = ends it and the 2 spare bits are dropped.
std::string base64_decode(std::string_view in) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(in.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    auto pos = alphabet.find(c);
    if (pos == std::string_view::npos) throw std::runtime_error("fake server: bad base64 in log");
    acc = (acc << 6) | static_cast<std::uint32_t>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// libcurl may call this several times for one reply, and takes a return other than the full size
// as a failed write that aborts the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Makes one blocking request on a fresh handle. It throws when the transfer fails, the status
// isn't 200 or the reply isn't JSON, so callers get a parsed value or an exception.
json control_call(const std::string& url, const char* method, const std::string* body) {
  // A function-local static is built once even when threads race for it, so the global init is
  // done before the first handle exists.
  static CurlGlobal global;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) throw std::runtime_error("fake server: curl_easy_init failed");
  std::string reply;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // libcurl keeps only a pointer to the list, so it must outlive the transfer; the guard also
  // frees it on a throw.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> guard(headers, curl_slist_free_all);
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, method);
  // Bypasses proxies for all hosts, including proxies set in the environment.
  curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &reply);
  if (body != nullptr) {
    // The body isn't copied, so the string must live until the transfer ends. Without the explicit
    // size libcurl would measure it with strlen and stop at a NUL.
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) {
    throw std::runtime_error(std::string("fake server control call failed: ") + url + ": " +
                             curl_easy_strerror(rc));
  }
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    throw std::runtime_error("fake server control call " + url + " gave " + std::to_string(status) +
                             ": " + reply);
  }
  return json::parse(reply);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("fake server: cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string fake_server_script() {
  return VARNEL_FAKE_SERVER_SCRIPT;
}

// Names match without regard to ASCII case, and the first of several equal headers wins.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  const std::string want = lower(name);
  for (const auto& [k, v] : headers) {
    if (lower(k) == want) return v;
  }
  return std::nullopt;
}

nlohmann::json LoggedRequest::json_body() const {
  return nlohmann::json::parse(body);
}

FakeServer::FakeServer(FakeServerOptions options) {
  try {
    start(options);
  } catch (...) {
    // No destructor runs for an object whose constructor threw, so the child and the pipe ends
    // already stored must be released here.
    stop();
    throw;
  }
}

FakeServer::~FakeServer() {
  stop();
}

// Spawns the server with pipes on its stdin and stdout, then waits for a line of JSON that tells
// the port and URLs. Failures up to the spawn close the pipes on the spot; after it the pid and
// the parent's pipe ends go into members first, so that stop() can release them if a later step
// throws.
void FakeServer::start(const FakeServerOptions& options) {
  std::vector<std::string> args = {VARNEL_PYTHON, fake_server_script(), "--watch-stdin"};
  if (options.tls) args.emplace_back("--tls");
  args.emplace_back("--relay");
  args.emplace_back(options.relay ? "on" : "off");
  for (const auto& a : options.extra_args) args.push_back(a);
  std::vector<char*> argv;
  // These pointers lead into the strings in args, which must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps other children of this program from inheriting the pipe ends, which would
  // hold back the end of file on either side. The dup2 copies made for the server lack the flag,
  // so it keeps those two.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("fake server: pipe failed");
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    throw std::runtime_error("fake server: pipe failed");
  }
  // posix_spawn rather than fork: safe in multi-threaded test programs and under sanitizers.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  pid_t child = -1;
  // Returns the error number itself rather than setting errno.
  const int spawn_rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_rc != 0) {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    throw std::runtime_error(std::string("fake server: cannot start ") + argv[0] + ": " +
                             std::strerror(spawn_rc));
  }
  pid_ = child;
  // The parent must drop the child's ends: with its own copy of the write end open, a read would
  // never report that the child died.
  close(in_pipe[0]);
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];

  // Read the one ready line.
  std::string line;
  // One budget for the whole wait: the remainder is worked out anew on each pass, so interruptions
  // and partial lines don't extend it.
  const auto deadline = std::chrono::steady_clock::now() + options.start_timeout;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("fake server: no ready line in time");
    pollfd p{stdout_fd_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[4096];
    ssize_t got = read(stdout_fd_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("fake server exited before it was ready");
    line.append(buf, static_cast<size_t>(got));
  }
  ready_ = json::parse(line.substr(0, line.find('\n')));
  port_ = ready_.at("port").get<int>();
  base_url_ = ready_.at("base_url").get<std::string>();
  alt_base_url_ = ready_.at("alt_base_url").get<std::string>();
  relay_url_ = ready_.at("relay_url").get<std::string>();
  control_url_ = ready_.at("control_url").get<std::string>();
  // The ready line gives a path here, or a non-string when there is none; ca_pem_ receives the
  // file's contents.
  if (ready_.at("ca_pem").is_string()) ca_pem_ = read_file(ready_.at("ca_pem").get<std::string>());
}

// Each member is checked before release and set to -1 after it, so a second call does nothing. The
// child first gets end of file on stdin, then SIGTERM.
void FakeServer::stop() noexcept {
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool reaped = false;
    // Up to 500 tries 10 ms apart give the child about 5 seconds to leave before SIGKILL.
    for (int i = 0; i < 500 && !reaped; ++i) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      // An error other than EINTR, such as ECHILD, means there is nothing left to wait for.
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        reaped = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!reaped) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    // Closed after the child is gone, so that its output during shutdown doesn't hit a broken
    // pipe.
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
}

nlohmann::json FakeServer::control_get(std::string_view path) const {
  return control_call(control_url_ + std::string(path), "GET", nullptr);
}

nlohmann::json FakeServer::control_post(std::string_view path, const nlohmann::json& body) const {
  const std::string text = body.dump();
  return control_call(control_url_ + std::string(path), "POST", &text);
}

nlohmann::json FakeServer::control_delete(std::string_view path) const {
  return control_call(control_url_ + std::string(path), "DELETE", nullptr);
}

std::vector<LoggedRequest> FakeServer::requests(std::size_t since) const {
  const json reply = control_get("/__control/requests?since=" + std::to_string(since));
  std::vector<LoggedRequest> out;
  for (const auto& r : reply.at("requests")) {
    LoggedRequest lr;
    lr.seq = r.at("seq").get<std::size_t>();
    lr.time = r.at("time").get<double>();
    lr.listener = r.at("listener").get<std::string>();
    lr.conn = r.at("conn").get<int>();
    lr.method = r.at("method").get<std::string>();
    lr.target = r.at("target").get<std::string>();
    lr.path = r.at("path").get<std::string>();
    // The key must be present but may be null, which becomes an empty string.
    lr.action = r.at("action").is_string() ? r.at("action").get<std::string>() : std::string();
    for (const auto& h : r.at("headers")) {
      lr.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
    }
    lr.body = base64_decode(r.at("body_b64").get<std::string>());
    out.push_back(std::move(lr));
  }
  return out;
}

std::vector<LoggedRequest> FakeServer::requests_for(std::string_view action) const {
  std::vector<LoggedRequest> out;
  for (auto& r : requests()) {
    if (r.action == action) out.push_back(std::move(r));
  }
  return out;
}

void FakeServer::clear_requests() const {
  control_delete("/__control/requests");
}

void FakeServer::script_fault(std::string_view action, nlohmann::json fault) const {
  // Replaces an action already in fault. The parameter is a copy, so a caller can script the same
  // object for several actions.
  fault["action"] = std::string(action);
  control_post("/__control/faults", fault);
}

void FakeServer::clear_faults() const {
  control_delete("/__control/faults");
}

void FakeServer::relay_fault(nlohmann::json fault) const {
  control_post("/__control/relay/faults", fault);
}

nlohmann::json FakeServer::relay_log(std::size_t since) const {
  return control_get("/__control/relay/log?since=" + std::to_string(since));
}

// Looks before it checks the clock, so even a zero timeout asks once. A control call isn't cut
// short by the deadline, so the wait can last longer than the timeout.
bool FakeServer::wait_for_subscribers(int n, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (relay_log(1u << 30).at("subscribed").get<int>() >= n) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int FakeServer::push_event(std::string_view topic, const nlohmann::json& data) const {
  return control_post("/__control/event", {{"topic", std::string(topic)}, {"data", data}})
      .at("delivered")
      .get<int>();
}

nlohmann::json FakeServer::push_customer_message(std::int64_t session_id,
                                                 std::string_view body) const {
  return control_post("/__control/customer_message",
                      {{"session_id", session_id}, {"body", std::string(body)}})
      .at("message");
}

// The text travels as a JSON string, so invalid UTF-8 makes dump() throw before anything is sent.
int FakeServer::relay_send_raw(std::string_view text) const {
  return control_post("/__control/relay/send", {{"text", std::string(text)}})
      .at("delivered")
      .get<int>();
}

int FakeServer::relay_close(int code, bool drop) const {
  return control_post("/__control/relay/close", {{"code", code}, {"drop", drop}})
      .at("closed")
      .get<int>();
}

// A reply whose token is missing or not a string throws, so a returned value did come from the
// server.
std::string FakeServer::issue_token(std::string_view login) const {
  return control_post("/__control/token", {{"login", std::string(login)}})
      .at("token")
      .get<std::string>();
}

void FakeServer::reset() const {
  control_post("/__control/reset");
}

nlohmann::json FakeServer::state() const {
  return control_get("/__control/state").at("state");
}

}  // namespace varnel::testing
