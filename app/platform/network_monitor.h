// Watches the network and reports whether it is usable (online) or not (offline).
#pragma once

#include <QMetaObject>
#include <QNetworkInformation>
#include <QObject>

namespace varnel::app::platform {

// Usage: create, connect to `changed`, `start()`. After `start()` the monitor reports once with
// the current state, then on every network change the platform announces. Reports arrive from the
// event loop of the monitor's thread (never from inside `start()`). `stop()` or destroying the
// monitor ends the reports, including one still queued.
//
// The source is QNetworkInformation with its reachability feature. When no backend can be
// loaded the monitor reports online once and nothing after. Qt's GLib backend reads the state
// correctly but does not announce changes of GIO's default monitor (it waits for property
// notifications that monitor never sends), so with that backend the changes come from GIO's
// "network-changed" signal; GIO delivers it on the GLib main context, which Qt's event
// dispatcher runs on the main thread.
class NetworkMonitor final : public QObject {
  Q_OBJECT

 public:
  explicit NetworkMonitor(QObject* parent = nullptr);
  ~NetworkMonitor() override;
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Main thread.
  void start();
  void stop();
  // Until release(), a start() only takes effect later: the program holds the monitor back
  // until its first window has painted, since loading the backend holds the dynamic loader's
  // lock the window's own loading needs. Main thread.
  void hold();
  void release();

  // Whether a reachability counts as online: a route beyond the local network, or a state the
  // backend cannot tell (which must not claim the network is gone).
  static bool isOnline(QNetworkInformation::Reachability reachability);
  // GIO's connectivity (a GNetworkConnectivity value) in Qt's terms.
  static QNetworkInformation::Reachability reachabilityFromConnectivity(int connectivity);

 Q_SIGNALS:
  // The network's state, once after `start()` and then on every change.
  void changed(bool online);

 private:
  enum class Source { None, Qt, Gio };

  bool currentlyOnline() const;
  void reportCurrent();
  static void onGioNetworkChanged(void* gioMonitor, int available, void* self);

  Source source_ = Source::None;
  bool running_ = false;
  bool held_ = false;
  bool startPending_ = false;
  void* gioMonitor_ = nullptr;  // GNetworkMonitor*, a process-wide object owned by GIO
  unsigned long gioHandler_ = 0;
  QMetaObject::Connection qtConnection_;
};

}  // namespace varnel::app::platform
