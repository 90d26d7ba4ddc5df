// A credential store that reads the items start-up needs ahead of time, on a thread of its own.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/keychain.h"

namespace varnel::app::platform {

// Wraps a store whose reads are slow (a D-Bus exchange each, or an unlock prompt): `prefetch`
// reads the items named by functions on a worker thread while the program starts, and until
// `endPrefetch` a read of one of those items is answered from what the worker read. A read of an
// item the worker is still to read waits for it, at most the read wait, then asks the store
// itself. Every other read, and every read after `endPrefetch`, asks the store at once.
// Writes and removals go to the store at once and keep the answers read ahead current, so a read
// never gives an older value than one written through this object. The wrapped store must allow
// calls from two threads at once. The object lives on the main thread; reads and writes may come
// from any thread.
class PrefetchedKeychain final : public QObject, public Keychain {
  Q_OBJECT

 public:
  // How long a read waits for the worker by default: a store that answers takes milliseconds.
  static constexpr std::chrono::milliseconds kReadWait{2000};

  explicit PrefetchedKeychain(std::shared_ptr<Keychain> store, QObject* parent = nullptr,
                              std::chrono::milliseconds readWait = kReadWait);
  // A worker still waiting for the store is left to finish on its own.
  ~PrefetchedKeychain() override;

  using Names = std::function<QStringList()>;
  // Starts the worker: for each stage in turn it calls the function (which may read files or wait
  // for the core) and reads each item it names that was not read yet, making each answer
  // available as soon as it is read. At most once.
  void prefetch(std::vector<Names> stages);
  // Waits up to `timeout` for the worker; whether it is done (true when none was started).
  bool waitPrefetched(std::chrono::milliseconds timeout);
  // The same for the first stage alone: the items the start decides on.
  bool waitFirstStage(std::chrono::milliseconds timeout);
  // Whether an item read ahead so far holds a value.
  bool anyHeld() const;
  // From now on every read asks the store; the answers read ahead are dropped.
  void endPrefetch();

  bool set(const QString& text, const QString& name) override;
  std::optional<QString> get(const QString& name) override;
  void remove(const QString& name) override;
  // The wrapped store's.
  std::optional<Unusable> unusable() override;

 Q_SIGNALS:
  // The worker is done; emitted on the main thread, once.
  void prefetched();
  // The first stage is done (also when it failed); emitted on the main thread, once, before
  // prefetched.
  void firstStageDone();

 private:
  struct State;
  std::shared_ptr<Keychain> store_;
  std::shared_ptr<State> state_;
  const std::chrono::milliseconds readWait_;
  std::thread worker_;
};

}  // namespace varnel::app::platform
