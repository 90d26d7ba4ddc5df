// An in-memory Keychain for tests of code that keeps tokens (never part of the program).
#pragma once

#include <QHash>

#include "platform/keychain.h"

namespace varnel::testing {

class MemoryKeychain final : public app::platform::Keychain {
 public:
  bool set(const QString& text, const QString& name) override {
    if (failSets) return false;
    items_.insert(name, text);
    return true;
  }
  std::optional<QString> get(const QString& name) override {
    const auto it = items_.constFind(name);
    if (it == items_.constEnd()) return std::nullopt;
    return *it;
  }
  void remove(const QString& name) override { items_.remove(name); }
  std::optional<Unusable> unusable() override { return unusableAs; }

  const QHash<QString, QString>& items() const { return items_; }
  // When true, `set` stores nothing and keeps the old item, like a refused store.
  bool failSets = false;
  // What `unusable` says.
  std::optional<Unusable> unusableAs;

 private:
  QHash<QString, QString> items_;
};

}  // namespace varnel::testing
