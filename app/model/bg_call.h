// bgCall: runs one blocking core call on a dedicated pool and hands its Outcome to the main thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

#include "model/error_text.h"
#include "model/outcome.h"

namespace varnel::app::model {

// A pool for core calls: many threads, since a call may block for minutes (retries, long
// downloads) and calls never queue behind each other. Never the global pool.
std::unique_ptr<QThreadPool> makeCallPool(QObject* parent = nullptr);

namespace detail {

template <typename Work>
using WorkResult = std::invoke_result_t<Work&>;

template <typename Work>
using OutcomeValue = std::conditional_t<std::is_void_v<WorkResult<Work>>, Done, WorkResult<Work>>;

// Runs `work` and catches everything it throws. Pool thread.
template <typename Work>
Outcome<OutcomeValue<Work>> runCaught(Work& work) noexcept {
  try {
    if constexpr (std::is_void_v<WorkResult<Work>>) {
      work();
      return Done{};
    } else {
      return work();
    }
  } catch (...) {
    return currentCallError();
  }
}

// Runs `done` with the outcome on the main thread when `receiver` still exists then. A failure
// of `done` itself is swallowed here: no exception may leave an event handler.
void deliver(QPointer<QObject> receiver, std::function<void()> continuation);

}  // namespace detail

// Runs `work` (a callable without arguments) once on `pool`; `done(Outcome<T>)` then runs on the
// main thread, unless `receiver` was destroyed in between (the outcome is dropped; nothing waits
// for the call). T is the work's result type, or Done for void. Called on the main thread;
// `work` must touch only what it captured.
template <typename Work, typename DoneFn>
void bgCall(QThreadPool& pool, QObject* receiver, Work work, DoneFn done) {
  if (receiver == nullptr) return;
  QPointer<QObject> guard(receiver);
  pool.start(QRunnable::create([guard, work = std::move(work), done = std::move(done)]() mutable {
    auto outcome = std::make_shared<Outcome<detail::OutcomeValue<Work>>>(detail::runCaught(work));
    detail::deliver(guard,
                    [done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
  }));
}

}  // namespace varnel::app::model
