/*
 * Runs queued jobs one at a time on pool threads. A post starts a drain only if none is running,
 * and the drain ends once the queue is empty, so an idle lane holds no thread. The drain's shared
 * reference keeps the lane alive until then.
 */
#include "model/socket_lane.h"

#include <QRunnable>
#include <cstdio>
#include <exception>
#include <utility>

namespace varnel::app::model {

std::shared_ptr<SocketLane> SocketLane::make(QThreadPool& pool) {
  return std::shared_ptr<SocketLane>(new SocketLane(pool));
}

void SocketLane::start(Socket socket, std::shared_ptr<bindings::FfiWsListener> listener) {
  post([socket = std::move(socket), listener = std::move(listener)] { socket->start(listener); });
}

void SocketLane::stop(Socket socket) {
  // One shared holder for the reference: emptied by the exchange below, it leaves the finished job
  // nothing to release in the lane.
  auto held = std::make_shared<Socket>(std::move(socket));
  post([held, &pool = pool_] {
    (*held)->stop();
    pool.start(QRunnable::create([last = std::exchange(*held, {})]() mutable { last.reset(); }));
  });
}

void SocketLane::post(std::function<void()> job) {
  std::lock_guard guard(lock_);
  jobs_.push_back(std::move(job));
  if (running_) return;
  running_ = true;
  pool_.start(QRunnable::create([self = shared_from_this()] { self->drain(); }));
}

// Pool thread. Socket operations report no failure; anything thrown stays here.
void SocketLane::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard guard(lock_);
      if (jobs_.empty()) {
        // Cleared under the lock that saw the queue empty; otherwise a job posted in between would
        // find running_ true and wait for nobody.
        running_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A throw must not end the loop, or running_ would stay true and no later job would run.
    try {
      job();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "live socket operation failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "live socket operation failed\n");
    }
  }
}

}  // namespace varnel::app::model
