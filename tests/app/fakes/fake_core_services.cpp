/*
 * Serves the model from three sources: inspectable fakes for clients and sockets, the real
 * bindings for accounts and local helpers, and functions set by the test for pairing and web
 * fetches. The lock covers only the client map, not the recording lists.
 */
#include "fakes/fake_core_services.h"

#include "bindings/ffi_accounts.h"
#include "bindings/functions.h"

namespace varnel::testing {

using namespace app::bindings;

// The test and both make functions reach the same fake through this map. A new slot starts as a
// null pointer and is filled at once.
std::shared_ptr<FakeClient> FakeCoreServices::client(const QString& baseUrl) {
  std::lock_guard guard(lock_);
  auto& slot = clients_[baseUrl];
  if (!slot) slot = std::make_shared<FakeClient>(baseUrl);
  return slot;
}

std::shared_ptr<FfiClientProtocol> FakeCoreServices::makeClient(const QString& baseUrl) {
  madeClients.append({baseUrl, std::nullopt});
  return client(baseUrl);
}

std::shared_ptr<FfiClientProtocol> FakeCoreServices::makeClientWithToken(const QString& baseUrl,
                                                                         const QString& token) {
  // The token is recorded only here; the shared fake does not receive it.
  madeClients.append({baseUrl, token});
  return client(baseUrl);
}

std::shared_ptr<FfiAccountsProtocol> FakeCoreServices::accountsFromJson(const QString& json) {
  readStores.append(json);
  return FfiAccounts::fromJson(json);
}

std::shared_ptr<FfiWebSocketProtocol> FakeCoreServices::makeWebSocket(const QString& relayUrl,
                                                                      const QString& token) {
  auto socket = std::make_shared<FakeWebSocket>(relayUrl, token);
  // Shares ownership, so a test can still inspect a socket the model has dropped.
  sockets.append(socket);
  return socket;
}

// The qualified name in the body is needed, as the bare one would find this member and recurse.
FfiLoginTexts FakeCoreServices::loginTexts(const QString& lang) {
  return app::bindings::loginTexts(lang);
}

std::optional<FfiQrMatrix> FakeCoreServices::loginQr(const QString& text) {
  return app::bindings::loginQr(text);
}

QString FakeCoreServices::normalizeBaseUrl(const QString& url) {
  return app::bindings::normalizeBaseUrl(url);
}

QString FakeCoreServices::loginAttemptNew() {
  return app::bindings::loginAttemptNew();
}

// A set value of 0 counts as set and is returned.
uint64_t FakeCoreServices::loginPollIntervalMs() {
  return pollIntervalMs ? *pollIntervalMs : app::bindings::loginPollIntervalMs();
}

std::optional<FfiPairingUri> FakeCoreServices::parsePairingUri(const QString& uri) {
  return app::bindings::parsePairingUri(uri);
}

FfiPairOutcome FakeCoreServices::redeemPairing(const QString&, const QString&, const QString&,
                                               const QString&, const QString&) {
  if (pairing) return pairing();
  throw FfiApiError(FfiApiError::Kind::Network, QStringLiteral("Netzwerkfehler: Testnetz"));
}

// maxBytes is passed on but not enforced here.
QByteArray FakeCoreServices::fetchWebResource(const QString& url, uint64_t maxBytes) {
  if (webResource) return webResource(url, maxBytes);
  throw FfiApiError(FfiApiError::Kind::Network, QStringLiteral("Netzwerkfehler: Testnetz"));
}

}  // namespace varnel::testing
