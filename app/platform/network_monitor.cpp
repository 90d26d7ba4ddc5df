/*
 * Reports through changed() whether the network counts as online, once after start() and again
 * whenever the chosen source signals. start() picks GIO, Qt's network information or no source,
 * and source_ tells currentlyOnline() which one to ask. Each report goes through reportCurrent(),
 * which reads the state at that moment, so the same value may be reported twice in a row. hold()
 * only postpones later starts; it does not pause a running monitor.
 */
#include "platform/network_monitor.h"

#include <utility>

#include "platform/glib_libraries.h"

namespace varnel::app::platform {

NetworkMonitor::NetworkMonitor(QObject* parent) : QObject(parent) {}

NetworkMonitor::~NetworkMonitor() {
  // GIO holds a bare pointer to this object, so its handler must be gone before the object is.
  stop();
}

void NetworkMonitor::start() {
  if (held_) {
    // Starts made while held collapse into one, carried out by release() unless stop() withdraws
    // it first.
    startPending_ = true;
    return;
  }
  if (running_) return;
  running_ = true;
  // Remains None when no backend loads; the monitor then reports online.
  source_ = Source::None;
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    QNetworkInformation* info = QNetworkInformation::instance();
    const GioLibrary* gio = gioLibrary().get();
    // With Qt's glib backend the same desktop service is asked directly through GIO. If GIO's
    // entries are not available, Qt's own report is used instead.
    if (info->backendName().compare(QLatin1String("glib"), Qt::CaseInsensitive) == 0 &&
        gio != nullptr) {
      source_ = Source::Gio;
      GNetworkMonitor* monitor = gio->monitorDefault();
      // The default monitor is returned without ownership, so a reference is taken here and given
      // back in stop().
      gioMonitor_ = gio->ref(monitor);
      gioHandler_ =
          gio->connect(monitor, "network-changed", G_CALLBACK(&NetworkMonitor::onGioNetworkChanged),
                       this, nullptr, GConnectFlags(0));
    } else {
      source_ = Source::Qt;
      qtConnection_ = connect(info, &QNetworkInformation::reachabilityChanged, this,
                              &NetworkMonitor::reportCurrent);
    }
  }
  // Queued, so the first report comes after start() has returned, also when there is no source to
  // signal one.
  QMetaObject::invokeMethod(this, &NetworkMonitor::reportCurrent, Qt::QueuedConnection);
}

void NetworkMonitor::hold() {
  held_ = true;
}

void NetworkMonitor::release() {
  // Must come before start(), which would otherwise only mark itself pending again.
  held_ = false;
  if (std::exchange(startPending_, false)) start();
}

void NetworkMonitor::stop() {
  startPending_ = false;
  running_ = false;
  // Disconnecting an empty or already cut connection does nothing, so stop() may run repeatedly or
  // without a start.
  disconnect(qtConnection_);
  if (gioMonitor_ != nullptr) {
    // The table is present here without a check, because gioMonitor_ is set only after it was
    // found.
    const GioLibrary* gio = gioLibrary().get();
    gio->disconnect(gioMonitor_, gioHandler_);
    gio->unref(gioMonitor_);
    gioMonitor_ = nullptr;
    gioHandler_ = 0;
  }
}

// Offline is reported only when it is known: Unknown counts as online.
bool NetworkMonitor::isOnline(QNetworkInformation::Reachability reachability) {
  switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
      return false;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
      return true;
  }
  return true;
}

// A captive portal maps to Site and so counts as online, while LOCAL counts as offline. An
// unfamiliar value becomes Unknown, hence online.
QNetworkInformation::Reachability NetworkMonitor::reachabilityFromConnectivity(int connectivity) {
  switch (connectivity) {
    case G_NETWORK_CONNECTIVITY_LOCAL:
      return QNetworkInformation::Reachability::Local;
    case G_NETWORK_CONNECTIVITY_LIMITED:
    case G_NETWORK_CONNECTIVITY_PORTAL:
      return QNetworkInformation::Reachability::Site;
    case G_NETWORK_CONNECTIVITY_FULL:
      return QNetworkInformation::Reachability::Online;
    default:
      return QNetworkInformation::Reachability::Unknown;
  }
}

bool NetworkMonitor::currentlyOnline() const {
  switch (source_) {
    case Source::None:
      return true;
    case Source::Qt:
      return isOnline(QNetworkInformation::instance()->reachability());
    case Source::Gio:
      return isOnline(reachabilityFromConnectivity(
          gioLibrary().get()->connectivity(static_cast<GNetworkMonitor*>(gioMonitor_))));
  }
  return true;
}

void NetworkMonitor::reportCurrent() {
  // A queued report can arrive after stop() and is dropped here.
  if (!running_) return;
  Q_EMIT changed(currentlyOnline());
}

// `self` is the pointer start() passed as user data. The availability flag is ignored because
// reportCurrent() asks for the finer connectivity level.
void NetworkMonitor::onGioNetworkChanged(void* /*gioMonitor*/, int /*available*/, void* self) {
  // Hop through the event loop so the report arrives like every other one, and is dropped when
  // the monitor is gone by then.
  QMetaObject::invokeMethod(static_cast<NetworkMonitor*>(self), &NetworkMonitor::reportCurrent,
                            Qt::QueuedConnection);
}

}  // namespace varnel::app::platform
