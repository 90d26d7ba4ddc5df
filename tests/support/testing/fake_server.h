// Starts the fake support server as a child process for one test and drives its control API.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::testing {

struct FakeServerOptions {
  bool tls = false;   // HTTPS and WSS with a test authority made at start (see ca_pem())
  bool relay = true;  // push_config offers the live relay; false makes clients poll
  std::vector<std::string> extra_args;  // further command-line flags of the server
  std::chrono::milliseconds start_timeout{20000};
};

// One request as the server received it (control requests are not logged).
struct LoggedRequest {
  std::size_t seq = 0;
  double time = 0;       // when it arrived, in seconds since the epoch (the server's clock)
  std::string listener;  // "main", or "alt" for the second port (redirect target)
  int conn = 0;          // client port of the TCP connection; equal values share a connection
  std::string method;
  std::string target;  // raw path and query, exactly as sent
  std::string path;
  std::string action;  // action name, "download", "pair", "relay" or empty
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;                                          // raw bytes

  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // The body parsed as JSON (throws nlohmann::json::parse_error when it is not JSON).
  nlohmann::json json_body() const;
};

// RAII handle of one server process: the constructor starts it and waits for its ready line,
// the destructor stops it (SIGTERM, then SIGKILL) and reaps it. Throws std::runtime_error when
// the server cannot be started or a control call fails.
class FakeServer {
 public:
  explicit FakeServer(FakeServerOptions options = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  int pid() const { return pid_; }
  const std::string& base_url() const { return base_url_; }          // http(s)://127.0.0.1:port
  const std::string& alt_base_url() const { return alt_base_url_; }  // same server, other port
  const std::string& relay_url() const { return relay_url_; }        // ws(s)://.../relay
  const std::string& control_url() const { return control_url_; }
  const std::string& ca_pem() const { return ca_pem_; }  // PEM text; empty without TLS
  const nlohmann::json& ready_info() const { return ready_; }

  // Generic control calls; path starts with "/__control/". Returns the reply object.
  nlohmann::json control_get(std::string_view path) const;
  nlohmann::json control_post(std::string_view path,
                              const nlohmann::json& body = nlohmann::json::object()) const;
  nlohmann::json control_delete(std::string_view path) const;

  // Request log, oldest first, from sequence number `since` on.
  std::vector<LoggedRequest> requests(std::size_t since = 0) const;
  std::vector<LoggedRequest> requests_for(std::string_view action) const;
  void clear_requests() const;

  // Faults: see tests/fake-server/README.md for the fields. The action name selects the
  // request ("me", "auth_login", "download", "pair", or "*" for any).
  void script_fault(std::string_view action, nlohmann::json fault) const;
  void clear_faults() const;
  void relay_fault(nlohmann::json fault) const;
  // {"log": [...], "connected": n, "subscribed": n}
  nlohmann::json relay_log(std::size_t since = 0) const;
  // Waits until at least n sockets have sent their subscribe message.
  bool wait_for_subscribers(int n,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Events: returns how many subscribed sockets received the frame {"topic", "data"}.
  int push_event(std::string_view topic, const nlohmann::json& data) const;
  // A customer writes into a session; returns the stored message record.
  nlohmann::json push_customer_message(std::int64_t session_id, std::string_view body) const;
  int relay_send_raw(std::string_view text) const;
  int relay_close(int code = 1000, bool drop = false) const;

  std::string issue_token(std::string_view login = "anna") const;  // a valid bearer token
  void reset() const;  // fresh data, no faults, empty logs
  nlohmann::json state() const;

 private:
  void start(const FakeServerOptions& options);
  void stop() noexcept;

  int pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
  std::string base_url_, alt_base_url_, relay_url_, control_url_, ca_pem_;
  nlohmann::json ready_;
};

// Absolute path of the server script (for tests that start it themselves).
std::string fake_server_script();

}  // namespace varnel::testing
