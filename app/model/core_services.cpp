#include "model/core_services.h"

#include "bindings/functions.h"

namespace varnel::app::model {

std::shared_ptr<core::FfiClientProtocol> BoundCoreServices::makeClient(const QString& baseUrl) {
  return std::make_shared<core::FfiClient>(baseUrl);
}

std::shared_ptr<core::FfiClientProtocol> BoundCoreServices::makeClientWithToken(
    const QString& baseUrl, const QString& token) {
  return core::FfiClient::withToken(baseUrl, token);
}

std::shared_ptr<core::FfiAccountsProtocol> BoundCoreServices::accountsFromJson(
    const QString& json) {
  return core::FfiAccounts::fromJson(json);
}

std::shared_ptr<core::FfiWebSocketProtocol> BoundCoreServices::makeWebSocket(
    const QString& relayUrl, const QString& token) {
  return std::make_shared<core::FfiWebSocket>(relayUrl, token);
}

core::FfiLoginTexts BoundCoreServices::loginTexts(const QString& lang) {
  return core::loginTexts(lang);
}

std::optional<core::FfiQrMatrix> BoundCoreServices::loginQr(const QString& text) {
  return core::loginQr(text);
}

QString BoundCoreServices::normalizeBaseUrl(const QString& url) {
  return core::normalizeBaseUrl(url);
}

QString BoundCoreServices::loginAttemptNew() {
  return core::loginAttemptNew();
}

uint64_t BoundCoreServices::loginPollIntervalMs() {
  return core::loginPollIntervalMs();
}

std::optional<core::FfiPairingUri> BoundCoreServices::parsePairingUri(const QString& uri) {
  return core::parsePairingUri(uri);
}

core::FfiPairOutcome BoundCoreServices::redeemPairing(const QString& host, const QString& pairingId,
                                                      const QString& serverPublicKey,
                                                      const QString& deviceName,
                                                      const QString& platform) {
  return core::redeemPairing(host, pairingId, serverPublicKey, deviceName, platform);
}

}  // namespace varnel::app::model
