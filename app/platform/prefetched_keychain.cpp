#include "platform/prefetched_keychain.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "common/main_thread.h"

namespace varnel::app::platform {

struct PrefetchedKeychain::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool firstStageDone = false;
  bool done = false;
  bool ended = false;
  // The answers read ahead, by item name; an absent item reads as none.
  QHash<QString, std::optional<QString>> answers;
  // Items a stage named that the worker has not answered yet: reads of these wait for it.
  QSet<QString> pending;
  // Items written or removed through the object while the worker ran: what it read is older.
  QSet<QString> written;
  // Told when the worker is done; cleared when the object goes.
  PrefetchedKeychain* owner = nullptr;
};

PrefetchedKeychain::PrefetchedKeychain(std::shared_ptr<Keychain> store, QObject* parent,
                                       std::chrono::milliseconds readWait)
    : QObject(parent),
      store_(std::move(store)),
      state_(std::make_shared<State>()),
      readWait_(readWait) {
  state_->owner = this;
}

PrefetchedKeychain::~PrefetchedKeychain() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->owner = nullptr;
  }
  if (!worker_.joinable()) return;
  bool done = false;
  {
    const std::lock_guard lock(state_->mutex);
    done = state_->done;
  }
  // A store that never answers must not hold up the end of the program; the worker keeps what
  // it uses alive on its own.
  if (done) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

void PrefetchedKeychain::prefetch(std::vector<Names> stages) {
  VARNEL_ASSERT_MAIN_THREAD();
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->started) return;
    state_->started = true;
  }
  worker_ = std::thread([state = state_, store = store_, stages = std::move(stages)] {
    // Tells the object (under the lock) that a stage, or the worker, is done.
    const auto tell = [&state](void (PrefetchedKeychain::*signal)()) {
      state->changed.notify_all();
      if (PrefetchedKeychain* owner = state->owner) {
        // Posted under the lock: the destructor clears `owner` under it before the object goes,
        // and a posted call to an object that is gone is dropped with it.
        QMetaObject::invokeMethod(
            owner,
            [owner, signal] {
              Q_EMIT(owner->*signal)
              ();
            },
            Qt::QueuedConnection);
      }
    };
    const auto firstStageEnded = [&] {
      const std::lock_guard lock(state->mutex);
      if (std::exchange(state->firstStageDone, true)) return;
      tell(&PrefetchedKeychain::firstStageDone);
    };
    QSet<QString> read;
    for (const Names& names : stages) {
      QStringList toRead;
      try {
        toRead = names();
      } catch (...) {
        // This stage's items are asked for when they are needed.
        firstStageEnded();
        continue;
      }
      toRead.removeDuplicates();
      toRead.removeIf([&read](const QString& name) { return read.contains(name); });
      {
        const std::lock_guard lock(state->mutex);
        for (const QString& name : std::as_const(toRead)) state->pending.insert(name);
      }
      for (const QString& name : std::as_const(toRead)) {
        std::optional<QString> answer;
        bool answered = true;
        try {
          answer = store->get(name);
        } catch (...) {
          answered = false;  // asked for again when it is needed
        }
        read.insert(name);
        const std::lock_guard lock(state->mutex);
        state->pending.remove(name);
        if (answered && !state->ended && !state->written.contains(name)) {
          state->answers.insert(name, answer);
        }
        state->changed.notify_all();
      }
      firstStageEnded();
    }
    firstStageEnded();
    const std::lock_guard lock(state->mutex);
    state->done = true;
    tell(&PrefetchedKeychain::prefetched);
  });
}

bool PrefetchedKeychain::waitPrefetched(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout,
                                  [this] { return !state_->started || state_->done; });
}

bool PrefetchedKeychain::waitFirstStage(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout,
                                  [this] { return !state_->started || state_->firstStageDone; });
}

bool PrefetchedKeychain::anyHeld() const {
  const std::lock_guard lock(state_->mutex);
  return std::any_of(state_->answers.cbegin(), state_->answers.cend(),
                     [](const std::optional<QString>& answer) { return answer.has_value(); });
}

void PrefetchedKeychain::endPrefetch() {
  const std::lock_guard lock(state_->mutex);
  state_->ended = true;
  state_->answers.clear();
  state_->written.clear();
  state_->pending.clear();
  state_->changed.notify_all();
}

std::optional<QString> PrefetchedKeychain::get(const QString& name) {
  {
    std::unique_lock lock(state_->mutex);
    const auto answered = [&] {
      return state_->ended || state_->answers.contains(name) || !state_->pending.contains(name);
    };
    // Only a read of an item the worker is about to read waits for it, and only so long.
    if (!answered()) state_->changed.wait_for(lock, readWait_, answered);
    const auto it = state_->answers.constFind(name);
    if (!state_->ended && it != state_->answers.cend()) return *it;
  }
  return store_->get(name);
}

bool PrefetchedKeychain::set(const QString& text, const QString& name) {
  const bool stored = store_->set(text, name);
  const std::lock_guard lock(state_->mutex);
  if (state_->ended) return stored;
  state_->written.insert(name);
  // A refused store may or may not have kept the old item: the next read asks the store.
  if (stored) {
    state_->answers.insert(name, text);
  } else {
    state_->answers.remove(name);
  }
  state_->changed.notify_all();
  return stored;
}

void PrefetchedKeychain::remove(const QString& name) {
  store_->remove(name);
  const std::lock_guard lock(state_->mutex);
  if (state_->ended) return;
  state_->written.insert(name);
  state_->answers.insert(name, std::nullopt);
  state_->changed.notify_all();
}

std::optional<Keychain::Unusable> PrefetchedKeychain::unusable() {
  return store_->unusable();
}

}  // namespace varnel::app::platform
