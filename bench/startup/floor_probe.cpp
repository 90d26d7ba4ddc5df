// The floors under the program's start: the bare window of bare_probe.cpp, shown only after the
// work any start of the program has to wait for: the single-instance claim on the session bus
// and reading the settings file. Built with VARNEL_FLOOR_KEYRING, also one blocking read of the
// credential store, the active account's token, as a start with a stored account needs.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>

#include "bare_window.h"
#include "expose_reporter.h"

#ifdef VARNEL_FLOOR_KEYRING
#include <libsecret/secret.h>

namespace {

// One lookup as the program's credential store makes it: service and account attributes.
bool readToken(const QString& name) {
  static const SecretSchema schema = {"de.varnel.support.Token",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  const QByteArray account = name.toUtf8();
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>("de.varnel.support"));
  g_hash_table_insert(attributes, const_cast<char*>("account"),
                      const_cast<char*>(account.constData()));
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(&schema, attributes, nullptr, &error);
  g_clear_error(&error);
  g_hash_table_unref(attributes);
  if (value == nullptr) return false;
  secret_value_unref(value);
  return true;
}

}  // namespace
#endif

int main(int argc, char* argv[]) {
  reportMain();
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ExposeReporter reporter;
  app.installEventFilter(&reporter);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface() != nullptr) {
    bus.interface()->registerService(QStringLiteral("de.varnel.support"),
                                     QDBusConnectionInterface::DontQueueService,
                                     QDBusConnectionInterface::DontAllowReplacement);
  }
  const QSettings settings(
      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
          .filePath(QStringLiteral("de.varnel.support/support.conf")),
      QSettings::IniFormat);
  const QString store = settings.value(QStringLiteral("support.accounts")).toString();
#ifdef VARNEL_FLOOR_KEYRING
  const QString active =
      QJsonDocument::fromJson(store.toUtf8()).object().value(QLatin1String("active")).toString();
  if (!readToken(QStringLiteral("token.") + active)) return 2;
#else
  (void)store;
#endif

  QMainWindow window;
  showBareWindow(window, QStringLiteral("floor"));
  return QApplication::exec();
}
