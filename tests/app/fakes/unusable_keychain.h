// The desktop credential store where it cannot keep anything: without libsecret, or on a bus
// without a Secret Service (never part of the program).
#pragma once

#include <QString>

#include "platform/secret_service_keychain.h"

namespace varnel::testing {

// What the dynamic loader says of the missing library, and the bus of the missing service.
inline constexpr char kMissingSecretLibrary[] =
    "libsecret-1.so.0: cannot open shared object file: No such file or directory";
inline const QString kNoSecretService =
    QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");

// What the agent is told then, once per run.
inline const QString kSignInsNotKept = QStringLiteral(
    "Anmeldungen können auf diesem System nicht gespeichert werden: Die "
    "Schlüsselbund-Bibliothek (libsecret) fehlt.");
inline const QString kSignInsNotKeptWithoutService = QStringLiteral(
    "Anmeldungen können auf diesem System nicht gespeichert werden: Es ist kein "
    "Schlüsselbund-Dienst (Secret Service) verfügbar.");

// The log line with the reason, once per run.
inline QString signInsNotKeptLog(const QString& reason) {
  return QStringLiteral(
             "[VRN] Schlüsselbund nicht nutzbar, Anmeldungen werden nicht gespeichert: ") +
         reason;
}

// A loader that finds no libsecret.
inline app::platform::SecretServiceKeychain::Library noSecretLibrary() {
  return {nullptr, kMissingSecretLibrary};
}

// The real store over that loader.
inline app::platform::SecretServiceKeychain keychainWithoutLibrary() {
  return app::platform::SecretServiceKeychain(QByteArrayLiteral("default"), noSecretLibrary);
}

}  // namespace varnel::testing
