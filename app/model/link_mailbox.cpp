#include "model/link_mailbox.h"

#include <QMetaObject>

namespace varnel::app::model {

std::shared_ptr<LinkMailbox> LinkMailbox::open(QObject* receiver) {
  return std::shared_ptr<LinkMailbox>(new LinkMailbox(receiver));
}

void LinkMailbox::post(std::function<void()> task) {
  std::lock_guard guard(lock_);
  if (receiver_ == nullptr) return;
  // Posting an event never waits for the receiving thread. The receiver stays valid while the
  // lock is held: close() takes it before the receiver may go.
  QMetaObject::invokeMethod(
      receiver_,
      [self = shared_from_this(), task = std::move(task)] {
        if (self->isOpen()) task();
      },
      Qt::QueuedConnection);
}

void LinkMailbox::close() {
  open_.store(false, std::memory_order_release);
  std::lock_guard guard(lock_);
  receiver_ = nullptr;
}

}  // namespace varnel::app::model
