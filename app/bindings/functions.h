// The core's interface functions. All but redeemPairing and fetchWebResource end the process on
// any failure; those two throw FfiApiError or BindingError.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "bindings/core_library.h"
#include "bindings/records.h"

namespace varnel::app::bindings {

QString coreVersion(CoreLibrary& library = CoreLibrary::linked());
// A new sign-in attempt id.
QString loginAttemptNew(CoreLibrary& library = CoreLibrary::linked());
// Milliseconds between approval polls.
uint64_t loginPollIntervalMs(CoreLibrary& library = CoreLibrary::linked());
// None when the text cannot be encoded.
std::optional<FfiQrMatrix> loginQr(const QString& text,
                                   CoreLibrary& library = CoreLibrary::linked());
FfiLoginTexts loginTexts(const QString& lang, CoreLibrary& library = CoreLibrary::linked());
QString normalizeBaseUrl(const QString& url, CoreLibrary& library = CoreLibrary::linked());
// None when the text is not a pairing link.
std::optional<FfiPairingUri> parsePairingUri(const QString& uri,
                                             CoreLibrary& library = CoreLibrary::linked());
// The body of a web resource (http or https only, nothing of the agent's sent along), at most
// `maxBytes`. Blocks for the whole exchange; throws FfiApiError or BindingError.
QByteArray fetchWebResource(const QString& url, uint64_t maxBytes,
                            CoreLibrary& library = CoreLibrary::linked());
FfiPairOutcome redeemPairing(const QString& host, const QString& pairingId,
                             const QString& serverPublicKey, const QString& deviceName,
                             const QString& platform, CoreLibrary& library = CoreLibrary::linked());

}  // namespace varnel::app::bindings
