#include "ffi/socket_object.h"

#include <utility>

namespace varnel::ffi {
namespace {

std::atomic<std::uint64_t> g_next_socket_id{1};

// The object whose socket thread this is; 0 on every other thread.
thread_local std::uint64_t t_socket_id = 0;

}  // namespace

FfiWebSocket::FfiWebSocket(std::string relay_url, std::string token, net::ws::WsTiming timing)
    : relay_url_(std::move(relay_url)),
      token_(std::move(token)),
      timing_(std::move(timing)),
      id_(g_next_socket_id.fetch_add(1, std::memory_order_relaxed)),
      stop_flag_(std::make_shared<std::atomic<bool>>(false)),
      resolver_(std::make_shared<net::ws::NameResolver>(timing_.lookup)) {}

FfiWebSocket::~FfiWebSocket() {
  stop_flag_->store(true, std::memory_order_release);
  if (!thread_) return;
  // The thread holds only its own copies and shares, so when the last reference goes on the
  // socket thread itself it may run on to its end alone.
  if (on_own_thread()) {
    thread_->detach();
  } else {
    thread_->join();
  }
}

bool FfiWebSocket::on_own_thread() const noexcept {
  return t_socket_id == id_;
}

void FfiWebSocket::start(std::unique_ptr<FfiWsListener> listener) {
  // Declared before the lock: every listener dropped here is released after unlocking.
  std::shared_ptr<ForeignListener> shared;
  if (on_own_thread()) return;
  std::lock_guard lock(slot_mutex_);
  if (thread_) return;
  stop_flag_->store(false, std::memory_order_release);
  shared = std::make_shared<ForeignListener>(std::move(listener));
  thread_.emplace([id = id_, relay_url = relay_url_, token = token_, timing = timing_,
                   stop = std::shared_ptr<const std::atomic<bool>>(stop_flag_), shared,
                   resolver = resolver_]() mutable {
    t_socket_id = id;
    net::ws::run_socket_thread_with_resolver(std::move(relay_url), std::move(token),
                                             std::move(shared), std::move(stop), std::move(timing),
                                             std::move(resolver));
  });
}

void FfiWebSocket::stop() {
  stop_flag_->store(true, std::memory_order_release);
  // The listener's own thread cannot wait for itself; it ends once the listener returns.
  if (on_own_thread()) return;
  std::lock_guard lock(slot_mutex_);
  if (!thread_) return;
  // A start that came between the store above and this lock cleared the flag for the thread it
  // made; told again under the lock, the thread joined here is sure to see it.
  stop_flag_->store(true, std::memory_order_release);
  std::thread thread = std::move(*thread_);
  thread_.reset();
  thread.join();
}

}  // namespace varnel::ffi
