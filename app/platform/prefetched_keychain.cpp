#include "platform/prefetched_keychain.h"

#include <QHash>
#include <QSet>
#include <condition_variable>
#include <mutex>

namespace varnel::app::platform {

struct PrefetchedKeychain::State {
  std::mutex mutex;
  std::condition_variable doneChanged;
  bool started = false;
  bool done = false;
  bool ended = false;
  // The answers read ahead, by item name; an absent item reads as none.
  QHash<QString, std::optional<QString>> answers;
  // Items written or removed through the object while the worker ran: what it read is older.
  QSet<QString> written;
  // Told when the worker is done; cleared when the object goes.
  PrefetchedKeychain* owner = nullptr;
};

PrefetchedKeychain::PrefetchedKeychain(std::shared_ptr<Keychain> store, QObject* parent)
    : QObject(parent), store_(std::move(store)), state_(std::make_shared<State>()) {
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
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->started) return;
    state_->started = true;
  }
  worker_ = std::thread([state = state_, store = store_, stages = std::move(stages)] {
    QHash<QString, std::optional<QString>> answers;
    for (const Names& names : stages) {
      try {
        for (const QString& name : names()) {
          if (!answers.contains(name)) answers.insert(name, store->get(name));
        }
      } catch (...) {
        // What was read so far is kept; what is missing is asked for when it is needed.
      }
    }
    const std::lock_guard lock(state->mutex);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
      if (!state->ended && !state->written.contains(it.key())) {
        state->answers.insert(it.key(), it.value());
      }
    }
    state->done = true;
    state->doneChanged.notify_all();
    if (PrefetchedKeychain* owner = state->owner) {
      // Posted under the lock: the destructor clears `owner` under it before the object goes,
      // and a posted call to an object that is gone is dropped with it.
      QMetaObject::invokeMethod(
          owner, [owner] { Q_EMIT owner->prefetched(); }, Qt::QueuedConnection);
    }
  });
}

bool PrefetchedKeychain::waitPrefetched(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->doneChanged.wait_for(lock, timeout,
                                      [this] { return !state_->started || state_->done; });
}

void PrefetchedKeychain::endPrefetch() {
  const std::lock_guard lock(state_->mutex);
  state_->ended = true;
  state_->answers.clear();
  state_->written.clear();
  state_->doneChanged.notify_all();
}

std::optional<QString> PrefetchedKeychain::get(const QString& name) {
  {
    std::unique_lock lock(state_->mutex);
    if (state_->started && !state_->ended) {
      state_->doneChanged.wait(lock, [this] { return state_->done || state_->ended; });
      const auto it = state_->answers.constFind(name);
      if (!state_->ended && it != state_->answers.cend()) return *it;
    }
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
  return stored;
}

void PrefetchedKeychain::remove(const QString& name) {
  store_->remove(name);
  const std::lock_guard lock(state_->mutex);
  if (state_->ended) return;
  state_->written.insert(name);
  state_->answers.insert(name, std::nullopt);
}

}  // namespace varnel::app::platform
