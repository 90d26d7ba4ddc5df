// CoreServices for tests: fake clients and sockets, the real core's account store and local
// functions.
#pragma once

#include <QList>
#include <QMap>
#include <atomic>
#include <functional>
#include <memory>

#include "fakes/fake_client.h"
#include "fakes/fake_web_socket.h"
#include "model/core_services.h"

namespace varnel::testing {

class FakeCoreServices final : public app::model::CoreServices {
 public:
  struct MadeClient {
    QString baseUrl;
    std::optional<QString> token;
  };

  // The fake client the services hand out for `baseUrl` (made on first use; one per base URL,
  // whatever token). Program it before the model asks.
  std::shared_ptr<FakeClient> client(const QString& baseUrl);

  std::shared_ptr<app::bindings::FfiClientProtocol> makeClient(const QString& baseUrl) override;
  std::shared_ptr<app::bindings::FfiClientProtocol> makeClientWithToken(
      const QString& baseUrl, const QString& token) override;
  std::shared_ptr<app::bindings::FfiAccountsProtocol> accountsFromJson(
      const QString& json) override;
  std::shared_ptr<app::bindings::FfiWebSocketProtocol> makeWebSocket(const QString& relayUrl,
                                                                     const QString& token) override;
  void load() override { ++loads; }
  app::bindings::FfiLoginTexts loginTexts(const QString& lang) override;
  std::optional<app::bindings::FfiQrMatrix> loginQr(const QString& text) override;
  QString normalizeBaseUrl(const QString& url) override;
  QString loginAttemptNew() override;
  uint64_t loginPollIntervalMs() override;
  std::optional<app::bindings::FfiPairingUri> parsePairingUri(const QString& uri) override;
  app::bindings::FfiPairOutcome redeemPairing(const QString& host, const QString& pairingId,
                                              const QString& serverPublicKey,
                                              const QString& deviceName,
                                              const QString& platform) override;
  QByteArray fetchWebResource(const QString& url, uint64_t maxBytes) override;

  // Every client made, in order (main thread).
  QList<MadeClient> madeClients;
  // Every socket made, in order.
  QList<std::shared_ptr<FakeWebSocket>> sockets;
  // Stored account texts the model read, in order.
  QStringList readStores;
  // How often the model asked for the core to be loaded (call pool).
  std::atomic<int> loads{0};
  // The approval poll interval; the core's own when unset.
  std::optional<uint64_t> pollIntervalMs;
  // The pairing answer (call pool); a Network failure when unset.
  std::function<app::bindings::FfiPairOutcome()> pairing;
  // The body of a web resource (call pool); a Network failure when unset.
  std::function<QByteArray(const QString& url, uint64_t maxBytes)> webResource;

 private:
  std::mutex lock_;
  QMap<QString, std::shared_ptr<FakeClient>> clients_;
};

}  // namespace varnel::testing
