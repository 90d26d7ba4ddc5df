/*
 * Lets the session bus decide which copy runs. claim() asks for a fixed name, and the copy that
 * gets it exports an object for later starts to call. A copy refused the name uses
 * activateFirst(), whose call comes out in the first copy as activateRequested(). owner_ marks a
 * name won here, and only then does the destructor give it up.
 */
#include "program/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "common/main_thread.h"

namespace varnel::app::program {

namespace {

// The object a later start calls; the freedesktop application interface's one method we need.
class ApplicationAdaptor final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationAdaptor(SingleInstance* owner) : QObject(owner), owner_(owner) {}

 public Q_SLOTS:
  void Activate(const QVariantMap& /*platformData*/) { Q_EMIT owner_->activateRequested(); }

 private:
  SingleInstance* owner_;
};

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

SingleInstance::~SingleInstance() {
  if (!owner_) return;
  bus_.unregisterObject(QLatin1String(kObjectPath));
  bus_.unregisterService(QLatin1String(kServiceName));
}

bool SingleInstance::claim() {
  VARNEL_ASSERT_MAIN_THREAD();
  // Without a bus the copy runs, but owner_ stays false.
  if (!bus_.isConnected() || !bus_.interface()) return true;
  // Not queued: a refused copy would otherwise be given the name once the first one ends.
  const auto reply = bus_.interface()->registerService(
      QLatin1String(kServiceName), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return true;  // the bus refused to answer: run rather than not at all
  if (reply.value() != QDBusConnectionInterface::ServiceRegistered) return false;
  owner_ = true;
  // A child of this object, so it is deleted only after the destructor has unregistered it.
  bus_.registerObject(QLatin1String(kObjectPath), new ApplicationAdaptor(this),
                      QDBusConnection::ExportAllSlots);
  return true;
}

bool SingleInstance::activateFirst(int timeoutMs) {
  VARNEL_ASSERT_MAIN_THREAD();
  QDBusMessage call = QDBusMessage::createMethodCall(
      QLatin1String(kServiceName), QLatin1String(kObjectPath),
      QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
  // Activate takes one map, so an empty one is sent to match its signature.
  call << QVariantMap();
  // An error or a timeout comes back as another message type and gives false.
  return bus_.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace varnel::app::program

#include "single_instance.moc"
