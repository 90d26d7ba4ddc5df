// A thread-safe in-memory Keychain whose reads can be held back, like a store that waits for
// its unlock prompt (never part of the program).
#pragma once

#include <QHash>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/keychain.h"

namespace varnel::testing {

class GatedKeychain final : public app::platform::Keychain {
 public:
  // Reads wait while the gate is closed (reads of `only` alone when it names any); writes
  // never wait.
  void closeGate(QStringList only = {}) {
    const std::lock_guard lock(mutex_);
    open_ = false;
    only_ = std::move(only);
  }
  void openGate() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits until `count` reads are held at the closed gate; whether they were within `bound`
  // (which only keeps a failing test from waiting for ever).
  bool waitForHeldRead(int count = 1, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this, count] { return held_ >= count; });
  }
  // Reads held at the gate now.
  int heldReads() const {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  // Every name read so far, in order.
  QStringList reads() const {
    const std::lock_guard lock(mutex_);
    return reads_;
  }
  // Puts a value into the store directly (another program writing the keyring).
  void put(const QString& name, const QString& text) {
    const std::lock_guard lock(mutex_);
    items_.insert(name, text);
  }

  bool set(const QString& text, const QString& name) override {
    const std::lock_guard lock(mutex_);
    items_.insert(name, text);
    return true;
  }
  std::optional<QString> get(const QString& name) override {
    std::unique_lock lock(mutex_);
    reads_.append(name);
    if (!open_ && (only_.isEmpty() || only_.contains(name))) {
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      --held_;
    }
    const auto it = items_.constFind(name);
    if (it == items_.constEnd()) return std::nullopt;
    return *it;
  }
  void remove(const QString& name) override {
    const std::lock_guard lock(mutex_);
    items_.remove(name);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  QStringList only_;
  int held_ = 0;
  QStringList reads_;
  QHash<QString, QString> items_;
};

}  // namespace varnel::testing
