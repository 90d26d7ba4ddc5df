// WebSocket client connection over Boost.Beast: every operation is asynchronous on a private
// io_context that the calling thread runs in short slices, so deadlines and the stop flag are
// honoured in every state.
#include "net/ws/ws_transport.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "net/root_certs.h"

namespace varnel::net::ws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Completion state of one asynchronous operation, shared with its handler so that a handler
// that outlives its caller never touches freed memory.
struct OpState {
  bool done = false;
  beast::error_code ec;
};
using Op = std::shared_ptr<OpState>;

auto completion(const Op& op) {
  return [op](beast::error_code ec, auto&&...) {
    op->ec = ec;
    op->done = true;
  };
}

enum class Wait { Done, TimedOut, Stopped };

// The parts of a ws or wss URL the client needs.
struct Target {
  bool secure = false;
  std::string host;       // without brackets, for resolving and certificate checks
  std::string host_port;  // the Host header
  std::string port;
  std::string resource;  // path and query
};

std::optional<Target> parse_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const auto& u = *parsed;
  Target t;
  if (u.scheme_id() == boost::urls::scheme::wss) {
    t.secure = true;
  } else if (u.scheme_id() != boost::urls::scheme::ws) {
    return std::nullopt;
  }
  if (!u.has_authority()) return std::nullopt;
  switch (u.host_type()) {
    case boost::urls::host_type::ipv6:
      t.host = u.host_ipv6_address().to_string();
      break;
    case boost::urls::host_type::ipv4:
      t.host = u.host_ipv4_address().to_string();
      break;
    case boost::urls::host_type::name:
      t.host = u.host_name();
      break;
    default:
      return std::nullopt;
  }
  if (t.host.empty()) return std::nullopt;
  if (u.has_port()) {
    if (u.port().empty() || u.port_number() == 0) return std::nullopt;
    t.port = std::to_string(u.port_number());
  } else {
    t.port = t.secure ? "443" : "80";
  }
  t.host_port = std::string(u.encoded_host_and_port());
  t.resource = u.encoded_path().empty() ? "/" : std::string(u.encoded_path());
  if (u.has_query()) t.resource += "?" + std::string(u.encoded_query());
  return t;
}

bool is_ip_literal(const std::string& host) {
  beast::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// The system's resolver: numeric addresses of host and port.
std::vector<std::string> system_lookup(const std::string& host, const std::string& port) {
  std::vector<std::string> found;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return found;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    char text[NI_MAXHOST];
    if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
        0) {
      found.emplace_back(text);
    }
  }
  ::freeaddrinfo(list);
  return found;
}

// One connection: its own io_context (declared first, so it outlives the stream and destroys
// any handler still queued without running it), the stream and the read buffer.
class Link {
 public:
  virtual ~Link() = default;
  asio::io_context ioc{1};
  beast::flat_buffer buffer;
  // Arrivals counted by the stream's handlers, which run on the thread driving ioc.
  std::uint64_t heard = 0;

  virtual tcp::socket& socket() = 0;
  virtual void async_tls(const std::string& host, const Op& op) = 0;
  virtual void async_upgrade(const Target& target, const std::string& authorization,
                             const Op& op) = 0;
  virtual void async_read(const Op& op) = 0;
  virtual void async_text(std::string_view text, const Op& op) = 0;
  virtual void async_ping(const Op& op) = 0;
  virtual void async_close(const Op& op) = 0;
  virtual bool got_text() const = 0;
};

template <class NextLayer>
class StreamLink final : public Link {
 public:
  explicit StreamLink(ssl::context* tls) : ws_(make_stream(tls)) {
    // Pings and pongs are handled inside a read and never surface as messages; the callback
    // is the only sign of them.
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { ++heard; });
  }

  tcp::socket& socket() override { return beast::get_lowest_layer(ws_); }

  void async_tls(const std::string& host, const Op& op) override {
    if constexpr (kSecure) {
      auto& tls = ws_.next_layer();
      // Server name indication carries names only, never address literals.
      if (!is_ip_literal(host) && !SSL_set_tlsext_host_name(tls.native_handle(), host.c_str())) {
        op->ec =
            beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
        op->done = true;
        return;
      }
      tls.set_verify_mode(ssl::verify_peer);
      tls.set_verify_callback(ssl::host_name_verification(host));
      tls.async_handshake(ssl::stream_base::client, completion(op));
    } else {
      (void)host;
      op->done = true;
    }
  }

  void async_upgrade(const Target& target, const std::string& authorization,
                     const Op& op) override {
    ws_.set_option(
        websocket::stream_base::decorator([authorization](websocket::request_type& request) {
          request.set(beast::http::field::authorization, authorization);
        }));
    ws_.async_handshake(target.host_port, target.resource, completion(op));
  }

  void async_read(const Op& op) override { ws_.async_read(buffer, completion(op)); }

  void async_text(std::string_view text, const Op& op) override {
    ws_.text(true);
    // The frame is copied into the link so that it outlives an abandoned send.
    outgoing_.assign(text);
    ws_.async_write(asio::buffer(outgoing_), completion(op));
  }

  void async_ping(const Op& op) override { ws_.async_ping({}, completion(op)); }

  void async_close(const Op& op) override {
    ws_.async_close(websocket::close_reason{}, completion(op));
  }

  bool got_text() const override { return ws_.got_text(); }

 private:
  static constexpr bool kSecure = !std::is_same_v<NextLayer, tcp::socket>;

  websocket::stream<NextLayer> make_stream(ssl::context* tls) {
    if constexpr (kSecure) {
      return websocket::stream<NextLayer>(ioc, *tls);
    } else {
      (void)tls;
      return websocket::stream<NextLayer>(ioc);
    }
  }

  websocket::stream<NextLayer> ws_;
  std::string outgoing_;
};

using PlainLink = StreamLink<tcp::socket>;
using SecureLink = StreamLink<beast::ssl_stream<tcp::socket>>;

}  // namespace

NameResolver::NameResolver(NameLookup lookup) : lookup_(std::move(lookup)) {}

NameResolver::~NameResolver() {
  if (worker_.joinable()) worker_.join();
}

bool NameResolver::start_locked(const std::string& host, const std::string& port) {
  if (worker_.joinable()) worker_.join();  // finished: it cleared running_ before ending
  host_ = host;
  port_ = port;
  found_.clear();
  try {
    worker_ = std::thread([this, host, port] {
      std::vector<std::string> found;
      try {
        found = lookup_ ? lookup_(host, port) : system_lookup(host, port);
      } catch (...) {
        found.clear();
      }
      std::lock_guard lock(mutex_);
      found_ = std::move(found);
      running_ = false;
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  running_ = true;
  return true;
}

NameResolver::Outcome NameResolver::resolve(const std::string& host, const std::string& port,
                                            Clock::time_point deadline,
                                            const std::atomic<bool>& stop,
                                            std::chrono::milliseconds poll,
                                            std::vector<std::string>& addresses) {
  std::unique_lock lock(mutex_);
  // Waits for the running look-up; Found once it has ended.
  auto await = [&] {
    while (running_) {
      if (stop.load(std::memory_order_acquire)) return Outcome::Stopped;
      const auto now = Clock::now();
      if (now >= deadline) return Outcome::Failed;
      changed_.wait_for(lock, std::min<Clock::duration>(deadline - now, poll));
    }
    return Outcome::Found;
  };
  // A look-up of this name still under way (an earlier attempt gave up on it) serves this one.
  if (!running_ || host_ != host || port_ != port) {
    if (const auto outcome = await(); outcome != Outcome::Found) return outcome;
    if (!start_locked(host, port)) return Outcome::Failed;
  }
  if (const auto outcome = await(); outcome != Outcome::Found) return outcome;
  if (found_.empty()) return Outcome::Failed;
  addresses = found_;
  return Outcome::Found;
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

struct WsTransport::Impl {
  std::shared_ptr<const std::atomic<bool>> stop;
  TransportTimeouts timeouts;
  std::optional<ssl::context> tls;
  std::unique_ptr<Link> link;
  Op pending_read;          // a read that timed out or was interrupted and is still under way
  std::size_t partial = 0;  // bytes of the pending read's message seen so far
  std::shared_ptr<NameResolver> resolver;

  bool stopping() const { return stop->load(std::memory_order_acquire); }

  // Runs the link's io_context until op is done, the deadline passes or, when stoppable, the
  // stop flag is set.
  Wait run_until(const Op& op, Clock::time_point deadline, bool stoppable) {
    auto& ioc = link->ioc;
    while (!op->done) {
      if (stoppable && stopping()) return Wait::Stopped;
      const auto now = Clock::now();
      if (now >= deadline) return Wait::TimedOut;
      if (ioc.stopped()) ioc.restart();
      ioc.run_one_for(std::min<Clock::duration>(deadline - now, timeouts.stop_poll));
    }
    return Wait::Done;
  }

  // Starts op with start and waits for it; any outcome but Done drops the link.
  OpenResult open_step(Clock::time_point deadline, const std::function<void(const Op&)>& start) {
    auto op = std::make_shared<OpState>();
    start(op);
    const Wait wait = run_until(op, deadline, true);
    if (wait == Wait::Done && !op->ec) return OpenResult::Open;
    link.reset();
    return wait == Wait::Stopped ? OpenResult::Stopped : OpenResult::Failed;
  }

  ssl::context* tls_context() {
    if (!tls) {
      // The process's one trust store; the context never loads the system's. Read before the
      // context is made, which makes reading it faster (see HttpAgent::send).
      const auto roots = net::trusted_root_store();
      tls.emplace(ssl::context::tls_client);
      tls->set_verify_mode(ssl::verify_peer);
      SSL_CTX_set1_cert_store(tls->native_handle(), roots.get());
    }
    return &*tls;
  }

  // Resolves target's host, within deadline and the stop flag.
  std::optional<std::vector<tcp::endpoint>> resolve(const Target& target,
                                                    Clock::time_point deadline, bool& stopped) {
    const auto port = static_cast<std::uint16_t>(std::stoul(target.port));
    if (is_ip_literal(target.host)) {
      return std::vector<tcp::endpoint>{tcp::endpoint(asio::ip::make_address(target.host), port)};
    }
    std::vector<std::string> addresses;
    switch (resolver->resolve(target.host, target.port, deadline, *stop, timeouts.stop_poll,
                              addresses)) {
      case NameResolver::Outcome::Stopped:
        stopped = true;
        return std::nullopt;
      case NameResolver::Outcome::Failed:
        return std::nullopt;
      case NameResolver::Outcome::Found:
        break;
    }
    std::vector<tcp::endpoint> endpoints;
    for (const auto& address : addresses) {
      beast::error_code ec;
      const auto ip = asio::ip::make_address(address, ec);
      if (!ec) endpoints.emplace_back(ip, port);
    }
    if (endpoints.empty()) return std::nullopt;
    return endpoints;
  }

  OpenResult open(std::string_view url, std::string_view token) {
    link.reset();
    pending_read.reset();
    if (stopping()) return OpenResult::Stopped;
    const std::string authorization = "Bearer " + std::string(token);
    if (!is_valid_header_value(authorization)) return OpenResult::Failed;
    const auto target = parse_target(url);
    if (!target) return OpenResult::Failed;

    const auto deadline = Clock::now() + timeouts.open;
    bool stopped = false;
    const auto endpoints = resolve(*target, deadline, stopped);
    if (!endpoints) return stopped ? OpenResult::Stopped : OpenResult::Failed;

    if (target->secure) {
      link = std::make_unique<SecureLink>(tls_context());
    } else {
      link = std::make_unique<PlainLink>(nullptr);
    }
    Link* l = link.get();
    auto result = open_step(deadline, [&](const Op& op) {
      asio::async_connect(l->socket(), *endpoints, completion(op));
    });
    if (result != OpenResult::Open) return result;
    beast::error_code ignored;
    l->socket().set_option(tcp::no_delay(true), ignored);
    result = open_step(deadline, [&](const Op& op) { l->async_tls(target->host, op); });
    if (result != OpenResult::Open) return result;
    return open_step(deadline, [&](const Op& op) { l->async_upgrade(*target, authorization, op); });
  }

  bool send(const std::function<void(const Op&)>& start) {
    if (!link) return false;
    auto op = std::make_shared<OpState>();
    start(op);
    return run_until(op, Clock::now() + timeouts.send, true) == Wait::Done && !op->ec;
  }

  ReadResult read(std::chrono::milliseconds timeout, std::string& text) {
    if (!link) return ReadResult::Failed;
    if (!pending_read) {
      link->buffer.clear();
      partial = 0;
      pending_read = std::make_shared<OpState>();
      link->async_read(pending_read);
    }
    const Wait wait = run_until(pending_read, Clock::now() + timeout, true);
    if (wait != Wait::Done) {
      // A long message arriving slowly is still a sign of life.
      if (link->buffer.size() != partial) {
        partial = link->buffer.size();
        ++link->heard;
      }
      return wait == Wait::TimedOut ? ReadResult::TimedOut : ReadResult::Stopped;
    }
    const auto ec = pending_read->ec;
    pending_read.reset();
    if (ec == websocket::error::closed) return ReadResult::Closed;
    if (ec) return ReadResult::Failed;
    ++link->heard;
    if (!link->got_text()) return ReadResult::Ignored;
    text = beast::buffers_to_string(link->buffer.data());
    return ReadResult::Text;
  }

  void close() {
    if (!link) return;
    auto op = std::make_shared<OpState>();
    link->async_close(op);
    // Runs only what is ready: the close frame goes out as far as the socket takes it now.
    // The peer's answer is not awaited; the caller (often the main thread, through stop)
    // would otherwise wait on a silent peer.
    if (link->ioc.stopped()) link->ioc.restart();
    link->ioc.poll();
    drop();
  }

  void drop() {
    pending_read.reset();
    link.reset();
  }
};

WsTransport::WsTransport(std::shared_ptr<const std::atomic<bool>> stop, TransportTimeouts timeouts,
                         std::shared_ptr<NameResolver> resolver)
    : impl_(std::make_unique<Impl>()) {
  impl_->stop = std::move(stop);
  impl_->timeouts = timeouts;
  impl_->resolver = resolver ? std::move(resolver) : std::make_shared<NameResolver>();
}

WsTransport::~WsTransport() = default;

OpenResult WsTransport::open(std::string_view url, std::string_view bearer_token) {
  return impl_->open(url, bearer_token);
}

bool WsTransport::send_text(std::string_view text) {
  return impl_->send([&](const Op& op) { impl_->link->async_text(text, op); });
}

bool WsTransport::send_ping() {
  return impl_->send([&](const Op& op) { impl_->link->async_ping(op); });
}

ReadResult WsTransport::read(std::chrono::milliseconds timeout, std::string& text) {
  return impl_->read(timeout, text);
}

void WsTransport::close() {
  impl_->close();
}

void WsTransport::drop() {
  impl_->drop();
}

bool WsTransport::is_open() const {
  return impl_->link != nullptr;
}

std::uint64_t WsTransport::heard() const {
  return impl_->link ? impl_->link->heard : 0;
}

}  // namespace varnel::net::ws
