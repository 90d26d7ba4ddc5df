// LinkMailbox: hands one live link's events from its socket thread to the main thread, until the
// model closes it.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace varnel::app::model {

// The socket thread only posts and returns: it never waits for the main thread, which may be
// waiting for that very thread to end. Closing drops every task not yet run, also those posted
// before the close, so a stopped link's late events cannot touch the link that replaced it.
class LinkMailbox final : public std::enable_shared_from_this<LinkMailbox> {
 public:
  // `receiver` lives on the main thread; close the mailbox before it is destroyed. Main thread.
  static std::shared_ptr<LinkMailbox> open(QObject* receiver);

  // Queues `task` to run on the receiver's thread while the mailbox stays open. Any thread;
  // returns at once.
  void post(std::function<void()> task);
  // Main thread. Idempotent.
  void close();
  // Main thread (the answer may be stale elsewhere).
  bool isOpen() const { return open_.load(std::memory_order_acquire); }

 private:
  explicit LinkMailbox(QObject* receiver) : receiver_(receiver) {}

  std::mutex lock_;  // guards receiver_ against a close while a post is queued
  QObject* receiver_;
  std::atomic<bool> open_{true};
};

}  // namespace varnel::app::model
