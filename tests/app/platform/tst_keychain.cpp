// The credential store against a real Secret Service (the test session's keyring), and the
// in-memory store tests use against the same expectations.
#include <libsecret/secret.h>

#include <QTest>
#include <memory>

#include "fakes/memory_keychain.h"
#include "fakes/unusable_keychain.h"
#include "platform/prefetched_keychain.h"
#include "platform/secret_service_keychain.h"

using varnel::app::platform::Keychain;
using varnel::app::platform::PrefetchedKeychain;
using varnel::app::platform::SecretServiceKeychain;
using varnel::app::platform::tokenItemName;
using varnel::testing::kMissingSecretLibrary;
using varnel::testing::MemoryKeychain;
using varnel::testing::noSecretLibrary;

namespace {

// Runs one set of expectations over the Secret Service store and the in-memory store, with a
// "kind" row that make() turns into the store under test. Where the stored form matters, the tests
// go round the store and use libsecret with this schema, either to plant items or to read them
// back through storedItems(). The Secret Service tests share one keyring, and several use the same
// account name, so each removes what it filed under the program's service before it ends.
const SecretSchema kSchema = {"de.varnel.support.Token",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

// Every item of the program's service whose account is `name`, as the Secret Service holds it.
struct StoredItem {
  QHash<QString, QString> attributes;
  // Kept as raw bytes, so a test can check the encoding itself.
  QByteArray secret;
};

// Copies everything out of libsecret's objects, so the result owns its data. A failed search only
// logs a warning and gives an empty list, the same result as no match.
QList<StoredItem> storedItems(const QString& name) {
  const QByteArray account = name.toUtf8();
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL at most one match would come back, and a duplicate item would go
  // unnoticed. The schema's flag leaves its name out of the match, so service and account alone
  // decide. The last nullptr ends the attribute list.
  GList* found = secret_password_search_sync(
      &kSchema, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error, "service", "de.varnel.support", "account", account.constData(), nullptr);
  if (error != nullptr) {
    qWarning("search failed: %s", error->message);
    g_error_free(error);
  }
  QList<StoredItem> items;
  for (GList* entry = found; entry != nullptr; entry = entry->next) {
    auto* retrievable = SECRET_RETRIEVABLE(entry->data);
    StoredItem item;
    // The caller owns this reference to the table, and the strings in it are copied before it is
    // released.
    GHashTable* attributes = secret_retrievable_get_attributes(retrievable);
    GHashTableIter it;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&it, attributes);
    while (g_hash_table_iter_next(&it, &key, &value)) {
      item.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                             QString::fromUtf8(static_cast<const char*>(value)));
    }
    g_hash_table_unref(attributes);
    // An item whose secret can't be read is still listed, with an empty secret.
    SecretValue* secret = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, nullptr);
    if (secret != nullptr) {
      gsize length = 0;
      const gchar* data = secret_value_get(secret, &length);
      // The data belongs to the SecretValue, so it is copied before the unref. Passing the length
      // keeps zero bytes inside the secret.
      item.secret = QByteArray(data, static_cast<qsizetype>(length));
      secret_value_unref(secret);
    }
    items.append(item);
  }
  g_list_free_full(found, g_object_unref);
  return items;
}

}  // namespace

class KeychainTest : public QObject {
  Q_OBJECT

 private:
  // A memory store starts empty with each call, while a Secret Service store sees whatever the
  // keyring already holds.
  std::unique_ptr<Keychain> make(const QString& kind) {
    if (kind == QLatin1String("secret service")) return std::make_unique<SecretServiceKeychain>();
    return std::make_unique<MemoryKeychain>();
  }
  static void addKinds() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("secret service") << QStringLiteral("secret service");
    QTest::newRow("memory") << QStringLiteral("memory");
  }

 private Q_SLOTS:
  void tokensOfTwoAccounts_data() { addKinds(); }
  void tokensOfTwoAccounts() {
    QFETCH(QString, kind);
    auto keychain = make(kind);
    const QString first = tokenItemName(QStringLiteral("https://eins.example#7"));
    const QString second = tokenItemName(QStringLiteral("https://zwei.example/support"));
    // Pins the item name: "token." and then the account, unchanged. With another format, tokens
    // stored earlier would no longer be found.
    QCOMPARE(first, QStringLiteral("token.https://eins.example#7"));

    QVERIFY(!keychain->get(first));
    QVERIFY(keychain->set(QStringLiteral("tok-one"), first));
    QVERIFY(keychain->set(QStringLiteral("tok-two"), second));
    QCOMPARE(keychain->get(first), QStringLiteral("tok-one"));
    QCOMPARE(keychain->get(second), QStringLiteral("tok-two"));

    // Overwriting one account's token must not touch the other's.
    QVERIFY(keychain->set(QStringLiteral("tok-one-neu"), first));
    QCOMPARE(keychain->get(first), QStringLiteral("tok-one-neu"));
    QCOMPARE(keychain->get(second), QStringLiteral("tok-two"));

    keychain->remove(first);
    QVERIFY(!keychain->get(first));
    QCOMPARE(keychain->get(second), QStringLiteral("tok-two"));
    keychain->remove(first);  // nothing there: no effect, no report
    keychain->remove(second);
    QVERIFY(!keychain->get(second));
  }

  void textsRoundTripExactly_data() { addKinds(); }
  void textsRoundTripExactly() {
    QFETCH(QString, kind);
    auto keychain = make(kind);
    const QString name = tokenItemName(QStringLiteral("https://bücher.example#ü"));
    // The clef lies outside the 16-bit range and takes a surrogate pair, and the zero character
    // would cut the text short if it were handled as a C string. The empty text must come back as
    // a value, not as "no token".
    for (const QString& text : {QStringLiteral("Grüße ✓ 𝄞"), QString(), QStringLiteral("a\u0000b"),
                                QStringLiteral(" spaced ")}) {
      QVERIFY(keychain->set(text, name));
      QCOMPARE(keychain->get(name), std::optional<QString>(text));
    }
    keychain->remove(name);
  }

  // One item per name, filed under the service with the name unchanged; the value is UTF-8.
  void itemsAreFiledUnderServiceAndName() {
    SecretServiceKeychain keychain;
    const QString name = tokenItemName(QStringLiteral("https://eins.example#7"));
    QVERIFY(keychain.set(QStringLiteral("alt"), name));
    QVERIFY(keychain.set(QStringLiteral("neü"), name));
    const QList<StoredItem> items = storedItems(name);
    // The second set() has to replace the item. Two items here would mean that it had added one
    // beside the first.
    QCOMPARE(items.size(), 1);
    // Besides the two, only libsecret's own record of the schema name.
    QCOMPARE(items[0].attributes.size(), 3);
    QVERIFY(items[0].attributes.contains(QStringLiteral("xdg:schema")));
    QCOMPARE(items[0].attributes.value(QStringLiteral("service")),
             QStringLiteral("de.varnel.support"));
    QCOMPARE(items[0].attributes.value(QStringLiteral("account")), name);
    // The ü takes two bytes in UTF-8, so a secret written as Latin-1 would fail here.
    QCOMPARE(items[0].secret, QStringLiteral("neü").toUtf8());
    keychain.remove(name);
    // Looks in the keyring itself, since get() returning nothing would not prove that the item is
    // gone.
    QVERIFY(storedItems(name).isEmpty());
  }

  // A store the Secret Service refuses (here: into a collection that does not exist) reports
  // false and leaves the token stored before readable.
  void failedWriteKeepsTheOldToken_data() { addKinds(); }
  void failedWriteKeepsTheOldToken() {
    QFETCH(QString, kind);
    const QString name = tokenItemName(QStringLiteral("https://eins.example#7"));
    std::unique_ptr<Keychain> keychain = make(kind);
    QVERIFY(keychain->set(QStringLiteral("tok-alt"), name));

    std::unique_ptr<Keychain> failing;
    if (kind == QLatin1String("secret service")) {
      // A second store object on the same keyring, of which only the target for writes is broken.
      failing = std::make_unique<SecretServiceKeychain>(
          QByteArrayLiteral("/org/freedesktop/secrets/collection/gibt_es_nicht"));
    } else {
      // The memory store shares nothing with other instances, so the same object has to be the one
      // that fails. The cast holds because make() returns a MemoryKeychain for each kind but
      // "secret service".
      static_cast<MemoryKeychain*>(keychain.get())->failSets = true;
    }
    // With the memory store, failing is still null, so writer and keychain are one object.
    Keychain& writer = failing ? *failing : *keychain;
    QVERIFY(!writer.set(QStringLiteral("tok-neu"), name));
    QCOMPARE(keychain->get(name), QStringLiteral("tok-alt"));
    // Reading is not tied to the collection used for writing: the failing store still finds the
    // old token.
    QCOMPARE(writer.get(name), QStringLiteral("tok-alt"));
    keychain->remove(name);
    QVERIFY(!keychain->get(name));
  }

  // Without libsecret nothing is kept and nothing read, and the store says why (also through the
  // store that reads ahead); with it and its service, it has nothing to say.
  void withoutItsLibraryNothingIsKeptAndTheReasonIsGiven() {
    // Held by a shared_ptr because the PrefetchedKeychain below wraps this same store.
    auto missing =
        std::make_shared<SecretServiceKeychain>(QByteArrayLiteral("default"), noSecretLibrary);
    const QString name = tokenItemName(QStringLiteral("https://eins.example#7"));
    QVERIFY(!missing->set(QStringLiteral("tok"), name));
    QVERIFY(!missing->get(name));
    missing->remove(name);
    const std::optional<Keychain::Unusable> unusable = Keychain::Unusable{
        Keychain::Unusable::Cause::libraryMissing, QString::fromLatin1(kMissingSecretLibrary)};
    QCOMPARE(missing->unusable(), unusable);
    // The wrapper must pass on both the cause and the text unchanged.
    QCOMPARE(PrefetchedKeychain(missing).unusable(), unusable);

    SecretServiceKeychain present;
    QCOMPARE(present.unusable(), std::nullopt);
    QVERIFY(present.set(QStringLiteral("tok"), name));
    QVERIFY(present.get(name));
    // Asked again after a write and a read, since using the store must not leave a reason behind
    // either.
    QCOMPARE(present.unusable(), std::nullopt);
    present.remove(name);
  }

  void invalidUtf8ReadsAsNone() {
    const QString name = tokenItemName(QStringLiteral("https://kaputt.example"));
    // The bytes 0xff and 0xfe never occur in UTF-8. The item is planted through libsecret because
    // set() takes a QString and writes it as UTF-8.
    SecretValue* value = secret_value_new("ab\xff\xfe", 4, "text/plain");
    QVERIFY(secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "test", value,
                                              nullptr, nullptr, "service", "de.varnel.support",
                                              "account", name.toUtf8().constData(), nullptr));
    // Storing does not take over the caller's reference.
    secret_value_unref(value);
    SecretServiceKeychain keychain;
    QVERIFY(!keychain.get(name));
    // An item that can't be read as text must still be removable.
    keychain.remove(name);
    QVERIFY(storedItems(name).isEmpty());
  }

  // Items of other programs (or another service) with the same account name are not touched.
  void otherServicesAreLeftAlone() {
    const QString name = tokenItemName(QStringLiteral("https://eins.example"));
    // Same schema and account as the program's own item, so only the service attribute tells the
    // two apart.
    QVERIFY(secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "fremd", "fremd",
                                       nullptr, nullptr, "service", "org.example.other", "account",
                                       name.toUtf8().constData(), nullptr));
    SecretServiceKeychain keychain;
    QVERIFY(!keychain.get(name));
    QVERIFY(keychain.set(QStringLiteral("eigen"), name));
    // Run while both items exist: a removal that matched the account alone would take the other
    // program's item too.
    keychain.remove(name);
    gchar* other =
        secret_password_lookup_sync(&kSchema, nullptr, nullptr, "service", "org.example.other",
                                    "account", name.toUtf8().constData(), nullptr);
    // A missing item gives a null pointer, which QByteArray turns into an empty array, so the
    // comparison fails without a crash.
    QCOMPARE(QByteArray(other), QByteArray("fremd"));
    secret_password_free(other);
  }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
