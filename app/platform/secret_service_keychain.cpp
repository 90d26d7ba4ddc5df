#include "platform/secret_service_keychain.h"

#include <QByteArray>
#include <QStringDecoder>
#include <memory>
#include <utility>

#include "platform/glib_libraries.h"

namespace varnel::app::platform {
namespace {

// An item is found by its service and account alone, like a generic password; the schema name is
// neither stored nor matched.
const SecretSchema kSchema = {"de.varnel.support.Token",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  const SecretLibrary* secret;
  void operator()(SecretValue* value) const { secret->valueUnref(value); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The attributes of the item `name`; the table owns copies of the strings.
Attributes attributesFor(const QString& name) {
  Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(kKeychainService));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(name.toUtf8().constData()));
  return table;
}

void clearItems(const SecretLibrary& secret, GHashTable* attributes) {
  GError* error = nullptr;
  secret.clear(&kSchema, attributes, nullptr, &error);
  g_clear_error(&error);
}

// Overwrites a buffer that held a secret before it is released.
void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(QByteArray collection, Loader loader)
    : collection_(std::move(collection)), loader_(loader ? std::move(loader) : [] {
        const OpenedLibrary<SecretLibrary>& opened = secretLibrary();
        return Library{opened.get(), opened.fault};
      }) {}

bool SecretServiceKeychain::set(const QString& text, const QString& name) {
  // Stored over the old item (the Secret Service replaces an item with the same attributes),
  // never deleted first: a refused store leaves the old token in place.
  const SecretLibrary* secret = loader_().entries;
  if (secret == nullptr) return false;
  const Attributes attributes = attributesFor(name);

  QByteArray bytes = text.toUtf8();
  // secret_value_new copies the bytes into non-pageable memory.
  const std::unique_ptr<SecretValue, SecretValueUnref> value(
      secret->valueNew(bytes.constData(), bytes.size(), "text/plain"), SecretValueUnref{secret});
  wipe(bytes);
  const QByteArray label =
      (QStringLiteral("%1 %2").arg(QLatin1String(kKeychainService), name)).toUtf8();
  GError* error = nullptr;
  const gboolean stored = secret->storeBinary(&kSchema, attributes.get(), collection_.constData(),
                                              label.constData(), value.get(), nullptr, &error);
  noteOutcome(*secret, error);
  g_clear_error(&error);
  return stored != FALSE;
}

std::optional<QString> SecretServiceKeychain::get(const QString& name) {
  const SecretLibrary* secret = loader_().entries;
  if (secret == nullptr) return std::nullopt;
  const Attributes attributes = attributesFor(name);
  GError* error = nullptr;
  const std::unique_ptr<SecretValue, SecretValueUnref> value(
      secret->lookupBinary(&kSchema, attributes.get(), nullptr, &error), SecretValueUnref{secret});
  noteOutcome(*secret, error);
  g_clear_error(&error);
  if (!value) return std::nullopt;

  gsize length = 0;
  const gchar* data = secret->valueGet(value.get(), &length);
  if (data == nullptr) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArrayView(data, static_cast<qsizetype>(length)));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

void SecretServiceKeychain::remove(const QString& name) {
  if (const SecretLibrary* secret = loader_().entries)
    clearItems(*secret, attributesFor(name).get());
}

std::optional<Keychain::Unusable> SecretServiceKeychain::unusable() {
  const Library library = loader_();
  if (library.entries == nullptr) {
    return Unusable{Unusable::Cause::libraryMissing,
                    library.fault.empty() ? QStringLiteral("libsecret cannot be opened")
                                          : QString::fromStdString(library.fault)};
  }
  const std::lock_guard lock(mutex_);
  if (!serviceMissing_) return std::nullopt;
  return Unusable{Unusable::Cause::serviceMissing, *serviceMissing_};
}

void SecretServiceKeychain::noteOutcome(const SecretLibrary& secret, const GError* error) {
  // A service that is merely not running yet is started by the bus; "unknown" means none is
  // installed. Other failures (a locked collection, a dismissed prompt) say nothing about it.
  const bool missing = error != nullptr && error->domain == secret.dbusErrorQuark() &&
                       error->code == G_DBUS_ERROR_SERVICE_UNKNOWN;
  if (error != nullptr && !missing) return;
  const std::lock_guard lock(mutex_);
  if (missing) {
    serviceMissing_ = QString::fromUtf8(error->message);
  } else {
    serviceMissing_.reset();
  }
}

}  // namespace varnel::app::platform
