// Keychain on the desktop's Secret Service (libsecret), one item per name.
#pragma once

#include <QByteArray>
#include <functional>
#include <mutex>
#include <string>

#include "platform/keychain.h"

// GLib's error record, named as glib/gerror.h names it.
typedef struct _GError GError;

namespace varnel::app::platform {

struct SecretLibrary;  // platform/glib_libraries.h

// Items live in the default collection. They are found by two attributes, "service" =
// kKeychainService and "account" = the item name (unchanged), and hold the UTF-8 bytes of the
// text; libsecret adds only its record of the schema name.
//
// Each call is a blocking D-Bus exchange with the Secret Service on the calling thread (libsecret
// runs it on a private main context, so any thread may call, and calls from several threads do not
// interfere). It normally takes milliseconds, but storing into a locked collection waits for the
// user to answer the unlock prompt. The session model calls it on the main thread, where that wait
// is the expected behaviour. Nothing is cached and nothing is logged. Without a usable libsecret,
// or on a bus where no Secret Service can be found, nothing is stored, every item reads as none,
// and `unusable` says why (the latter once a call found the service missing).
class SecretServiceKeychain final : public Keychain {
 public:
  // libsecret's entries, or none and why it cannot be used.
  struct Library {
    const SecretLibrary* entries = nullptr;
    std::string fault;
  };
  // Opens libsecret on its first call. Any thread.
  using Loader = std::function<Library()>;

  // New items go into `collection` (an alias such as "default", or an object path); reading
  // and removing look in every collection. `loader`: none for libsecret as the program opens it.
  explicit SecretServiceKeychain(QByteArray collection = QByteArrayLiteral("default"),
                                 Loader loader = {});

  bool set(const QString& text, const QString& name) override;
  std::optional<QString> get(const QString& name) override;
  void remove(const QString& name) override;
  std::optional<Unusable> unusable() override;

  SecretServiceKeychain(const SecretServiceKeychain&) = delete;
  SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

 private:
  // Notes from a call's error (none: it succeeded) whether the bus knows no Secret Service.
  void noteOutcome(const SecretLibrary& secret, const GError* error);

  const QByteArray collection_;
  const Loader loader_;
  std::mutex mutex_;
  // The bus's words when the last call that reached it found no Secret Service.
  std::optional<QString> serviceMissing_;
};

}  // namespace varnel::app::platform
