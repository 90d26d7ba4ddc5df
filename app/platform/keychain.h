// The credential store the session model keeps bearer tokens in: one secret text per item name.
#pragma once

#include <QString>
#include <optional>

namespace varnel::app::platform {

// Service every credential item of this program is filed under.
inline constexpr char kKeychainService[] = "de.varnel.support";

// Item name of an account's bearer token: "token." followed by the account key.
inline QString tokenItemName(const QString& accountKey) {
  return QStringLiteral("token.") + accountKey;
}

// Every operation runs synchronously on the calling thread and fails silently: a failed `set`
// returns false, a missing or unreadable item reads as none, `remove` reports nothing. Only a
// store that cannot work on this system at all says so, through `unusable`.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // Replaces the item `name` with `text`; true exactly when the new item was stored. A failure
  // leaves no item of that name behind.
  virtual bool set(const QString& text, const QString& name) = 0;
  virtual std::optional<QString> get(const QString& name) = 0;
  virtual void remove(const QString& name) = 0;
  // Why no item can be kept on this system at all.
  struct Unusable {
    enum class Cause {
      libraryMissing,  // the store's own library cannot be loaded
      serviceMissing,  // no store service answers on the session bus: none is installed
    };
    Cause cause;
    // In the system's words, for the log.
    QString detail;

    bool operator==(const Unusable&) const = default;
  };
  // None while items can be kept, also while the store refuses one (a dismissed unlock prompt).
  virtual std::optional<Unusable> unusable() { return std::nullopt; }

 protected:
  Keychain() = default;
  Keychain(const Keychain&) = default;
  Keychain& operator=(const Keychain&) = default;
};

}  // namespace varnel::app::platform
