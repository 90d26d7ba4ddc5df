// The desktop credential store on a system without libsecret (never part of the program).
#pragma once

#include <QString>

#include "platform/secret_service_keychain.h"

namespace varnel::testing {

// What the dynamic loader says of the missing library.
inline constexpr char kMissingSecretLibrary[] =
    "libsecret-1.so.0: cannot open shared object file: No such file or directory";

// What the agent is told then, once per run, and the log line with the reason.
inline const QString kSignInsNotKept = QStringLiteral(
    "Anmeldungen können auf diesem System nicht gespeichert werden: Die "
    "Schlüsselbund-Bibliothek (libsecret) fehlt.");
inline const QString kSignInsNotKeptLog =
    QStringLiteral("[VRN] Schlüsselbund nicht nutzbar, Anmeldungen werden nicht gespeichert: ") +
    QLatin1String(kMissingSecretLibrary);

// The real store over a loader that finds no libsecret.
inline app::platform::SecretServiceKeychain keychainWithoutLibrary() {
  return app::platform::SecretServiceKeychain(QByteArrayLiteral("default"), [] {
    return app::platform::SecretServiceKeychain::Library{nullptr, kMissingSecretLibrary};
  });
}

}  // namespace varnel::testing
