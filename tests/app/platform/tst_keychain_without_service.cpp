// The credential store on a session bus without any Secret Service: nothing is kept, and once a
// call found the service missing the store says so; a store that did not ask yet says nothing.
#include <QTest>
#include <memory>

#include "fakes/unusable_keychain.h"
#include "platform/prefetched_keychain.h"
#include "platform/secret_service_keychain.h"

using varnel::app::platform::Keychain;
using varnel::app::platform::PrefetchedKeychain;
using varnel::app::platform::SecretServiceKeychain;
using varnel::app::platform::tokenItemName;
using varnel::testing::kNoSecretService;

class KeychainWithoutServiceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void nothingIsKeptAndTheStoreSaysWhy_data() {
    QTest::addColumn<QString>("first");
    QTest::newRow("read first") << "get";
    QTest::newRow("stored first") << "set";
  }
  void nothingIsKeptAndTheStoreSaysWhy() {
    QFETCH(QString, first);
    auto store = std::make_shared<SecretServiceKeychain>();
    PrefetchedKeychain keychain(store);
    const QString name = tokenItemName(QStringLiteral("https://eins.example#7"));
    QCOMPARE(keychain.unusable(), std::nullopt);
    if (first == QLatin1String("get")) {
      QVERIFY(!keychain.get(name));
    } else {
      QVERIFY(!keychain.set(QStringLiteral("tok"), name));
    }
    const std::optional<Keychain::Unusable> unusable =
        Keychain::Unusable{Keychain::Unusable::Cause::serviceMissing, kNoSecretService};
    QCOMPARE(keychain.unusable(), unusable);
    QVERIFY(!keychain.set(QStringLiteral("tok"), name));
    QVERIFY(!keychain.get(name));
    keychain.remove(name);
    QCOMPARE(store->unusable(), unusable);
  }
};

QTEST_GUILESS_MAIN(KeychainWithoutServiceTest)
#include "tst_keychain_without_service.moc"
