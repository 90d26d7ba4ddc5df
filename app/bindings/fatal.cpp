#include "bindings/fatal.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace varnel::app::bindings {

struct FatalPresentation::Installed {
  Presenter present;
  std::chrono::milliseconds handOverWait;
  QThread* mainThread = nullptr;
  // Receives the hand-over; a hand-over still queued when it goes is dropped with it.
  QObject context;
};

namespace {

// The presentation in place; the hand-over is posted under the lock, so its context lives then.
std::mutex installedMutex;
FatalPresentation::Installed* installed = nullptr;

// Whether a text went to the main thread already: the first one ends the process.
std::atomic<bool> handedOver{false};
// Whether the main thread shows a text; read and written there only.
bool presenting = false;

struct HandOver {
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;
};

[[noreturn]] void waitForTheEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// On the main thread; false when a text is shown already.
bool present(const FatalPresentation::Presenter& presenter, const QString& text) noexcept {
  if (std::exchange(presenting, true)) return false;
  try {
    presenter(text);
  } catch (...) {
    // Shown as far as it went; the process ends all the same.
  }
  return true;
}

// Shows `text` through the installed presenter; returns when the process is to end at once.
void show(std::string_view text) noexcept {
  std::unique_lock lock(installedMutex);
  if (installed == nullptr) return;
  const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (QThread::currentThread() == installed->mainThread) {
    // The main thread alone destroys the presentation: it stays while shown.
    const FatalPresentation::Presenter& presenter = installed->present;
    lock.unlock();
    present(presenter, message);
    return;
  }
  if (handedOver.exchange(true)) {
    lock.unlock();
    waitForTheEnd();
  }
  const auto handOver = std::make_shared<HandOver>();
  QMetaObject::invokeMethod(
      &installed->context,
      [presenter = installed->present, handOver, message] {
        {
          const std::lock_guard taken(handOver->mutex);
          handOver->taken = true;
        }
        handOver->changed.notify_all();
        // While the main thread shows a text of its own, that one ends the process.
        if (present(presenter, message)) std::abort();
      },
      Qt::QueuedConnection);
  const std::chrono::milliseconds wait = installed->handOverWait;
  lock.unlock();
  std::unique_lock waiting(handOver->mutex);
  if (handOver->changed.wait_for(waiting, wait, [&] { return handOver->taken; })) {
    waiting.unlock();
    waitForTheEnd();
  }
}

}  // namespace

FatalPresentation::FatalPresentation(Presenter present, std::chrono::milliseconds handOverWait)
    : installed_(std::make_unique<Installed>()) {
  installed_->present = std::move(present);
  installed_->handOverWait = handOverWait;
  installed_->mainThread = QThread::currentThread();
  const std::lock_guard lock(installedMutex);
  installed = installed_.get();
}

FatalPresentation::~FatalPresentation() {
  const std::lock_guard lock(installedMutex);
  if (installed == installed_.get()) installed = nullptr;
}

void fatalError(std::string_view text) noexcept {
  std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  show(text);
  std::abort();
}

}  // namespace varnel::app::bindings
