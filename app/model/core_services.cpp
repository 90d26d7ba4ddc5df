/*
 * Passes each call straight on to app/bindings with its arguments unchanged. The class keeps no
 * state and no copy of the objects it makes, so their lifetime rests with the returned shared_ptr.
 * Nothing is caught or checked here: exceptions reach the caller as thrown, and the thread rules
 * of the interface are the caller's to keep.
 */
#include "model/core_services.h"

#include "bindings/core_library.h"
#include "bindings/functions.h"

namespace varnel::app::model {

std::shared_ptr<bindings::FfiClientProtocol> BoundCoreServices::makeClient(const QString& baseUrl) {
  return std::make_shared<bindings::FfiClient>(baseUrl);
}

std::shared_ptr<bindings::FfiClientProtocol> BoundCoreServices::makeClientWithToken(
    const QString& baseUrl, const QString& token) {
  return bindings::FfiClient::withToken(baseUrl, token);
}

std::shared_ptr<bindings::FfiAccountsProtocol> BoundCoreServices::accountsFromJson(
    const QString& json) {
  return bindings::FfiAccounts::fromJson(json);
}

std::shared_ptr<bindings::FfiWebSocketProtocol> BoundCoreServices::makeWebSocket(
    const QString& relayUrl, const QString& token) {
  return std::make_shared<bindings::FfiWebSocket>(relayUrl, token);
}

void BoundCoreServices::load() {
  bindings::CoreLibrary::linked().requireLoaded();
}

bindings::FfiLoginTexts BoundCoreServices::loginTexts(const QString& lang) {
  // The bindings:: qualifier is needed here and in the forwarders below: the plain name would find
  // this member first, and the call would recurse without end.
  return bindings::loginTexts(lang);
}

std::optional<bindings::FfiQrMatrix> BoundCoreServices::loginQr(const QString& text) {
  return bindings::loginQr(text);
}

QString BoundCoreServices::normalizeBaseUrl(const QString& url) {
  return bindings::normalizeBaseUrl(url);
}

QString BoundCoreServices::loginAttemptNew() {
  return bindings::loginAttemptNew();
}

uint64_t BoundCoreServices::loginPollIntervalMs() {
  return bindings::loginPollIntervalMs();
}

std::optional<bindings::FfiPairingUri> BoundCoreServices::parsePairingUri(const QString& uri) {
  return bindings::parsePairingUri(uri);
}

bindings::FfiPairOutcome BoundCoreServices::redeemPairing(const QString& host,
                                                          const QString& pairingId,
                                                          const QString& serverPublicKey,
                                                          const QString& deviceName,
                                                          const QString& platform) {
  // Five strings of one type in a row: a swapped pair would still compile, so the order must
  // follow the declaration in bindings.
  return bindings::redeemPairing(host, pairingId, serverPublicKey, deviceName, platform);
}

QByteArray BoundCoreServices::fetchWebResource(const QString& url, uint64_t maxBytes) {
  // The size limit is only handed on; no length is checked here.
  return bindings::fetchWebResource(url, maxBytes);
}

}  // namespace varnel::app::model
