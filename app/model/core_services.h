// CoreServices: every core object and function the session model uses, behind one interface.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bindings/ffi_accounts.h"
#include "bindings/ffi_client.h"
#include "bindings/ffi_web_socket.h"
#include "bindings/records.h"

namespace varnel::app::model {

// Local operations (no network) run on the main thread; `redeemPairing` and `fetchWebResource`
// block for a whole exchange and run only on the call pool. The clients and sockets made here do
// their own network work when their operations are called.
class CoreServices {
 public:
  virtual ~CoreServices() = default;

  // A server client without a bearer token. Local.
  virtual std::shared_ptr<bindings::FfiClientProtocol> makeClient(const QString& baseUrl) = 0;
  // A server client that carries `token`. Local.
  virtual std::shared_ptr<bindings::FfiClientProtocol> makeClientWithToken(
      const QString& baseUrl, const QString& token) = 0;
  // The account store read from its stored text (unreadable text gives an empty store). Local.
  virtual std::shared_ptr<bindings::FfiAccountsProtocol> accountsFromJson(const QString& json) = 0;
  // A live event socket, not yet started. Local.
  virtual std::shared_ptr<bindings::FfiWebSocketProtocol> makeWebSocket(const QString& relayUrl,
                                                                        const QString& token) = 0;

  // Loads the core and checks it: blocking on first use, nothing afterwards. Call pool only.
  virtual void load() = 0;
  virtual bindings::FfiLoginTexts loginTexts(const QString& lang) = 0;
  virtual std::optional<bindings::FfiQrMatrix> loginQr(const QString& text) = 0;
  virtual QString normalizeBaseUrl(const QString& url) = 0;
  virtual QString loginAttemptNew() = 0;
  virtual uint64_t loginPollIntervalMs() = 0;
  virtual std::optional<bindings::FfiPairingUri> parsePairingUri(const QString& uri) = 0;
  // Blocking; call pool only. Throws FfiApiError or BindingError.
  virtual bindings::FfiPairOutcome redeemPairing(const QString& host, const QString& pairingId,
                                                 const QString& serverPublicKey,
                                                 const QString& deviceName,
                                                 const QString& platform) = 0;
  // The body of a web resource (http or https; nothing of the agent's sent along), at most
  // `maxBytes`. Blocking; call pool only. Throws FfiApiError or BindingError.
  virtual QByteArray fetchWebResource(const QString& url, uint64_t maxBytes) = 0;
};

// The real services over app/bindings and the linked core.
class BoundCoreServices final : public CoreServices {
 public:
  std::shared_ptr<bindings::FfiClientProtocol> makeClient(const QString& baseUrl) override;
  std::shared_ptr<bindings::FfiClientProtocol> makeClientWithToken(const QString& baseUrl,
                                                                   const QString& token) override;
  std::shared_ptr<bindings::FfiAccountsProtocol> accountsFromJson(const QString& json) override;
  std::shared_ptr<bindings::FfiWebSocketProtocol> makeWebSocket(const QString& relayUrl,
                                                                const QString& token) override;
  void load() override;
  bindings::FfiLoginTexts loginTexts(const QString& lang) override;
  std::optional<bindings::FfiQrMatrix> loginQr(const QString& text) override;
  QString normalizeBaseUrl(const QString& url) override;
  QString loginAttemptNew() override;
  uint64_t loginPollIntervalMs() override;
  std::optional<bindings::FfiPairingUri> parsePairingUri(const QString& uri) override;
  bindings::FfiPairOutcome redeemPairing(const QString& host, const QString& pairingId,
                                         const QString& serverPublicKey, const QString& deviceName,
                                         const QString& platform) override;
  QByteArray fetchWebResource(const QString& url, uint64_t maxBytes) override;
};

}  // namespace varnel::app::model
