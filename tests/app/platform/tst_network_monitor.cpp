// Reachability reports: one after start, one per announced change, none when stopped.
#include <gio/gio.h>

#include <QCoreApplication>
#include <QTest>

#include "platform/network_monitor.h"

using varnel::app::platform::NetworkMonitor;
using Reachability = QNetworkInformation::Reachability;

namespace {

// Delivers posted events only, so neither timers nor GLib sources run in here. It repeats so that
// a report passing through several queued calls still arrives.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
}

// The tests that emit on GIO's monitor make sense only when Qt listens to that same monitor. The
// load comes first in the condition because instance() is null until a backend is loaded.
bool qtBackendIsGlib() {
  return QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) &&
         QNetworkInformation::instance()->backendName().compare(QLatin1String("glib"),
                                                                Qt::CaseInsensitive) == 0;
}

// Has GIO's default monitor announce a change, as it does when an interface or route changes.
void announceGioChange() {
  // The default monitor belongs to GIO and is not released here. The signal is only emitted by
  // hand: TRUE is its argument and leaves the monitor's real connectivity as it was.
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  drain();
}

}  // namespace

// The first two tests check the static mappings without a monitor. The others record the changed
// signal and drain the event queue between steps, because reports arrive queued and not from
// inside the call that causes them.
class NetworkMonitorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reachabilityCountsAsOnline_data() {
    QTest::addColumn<Reachability>("reachability");
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << Reachability::Online << true;
    QTest::newRow("site (limited, portal)") << Reachability::Site << true;
    // Unknown counts as online, so a missing reading alone does not put the program offline.
    QTest::newRow("unknown") << Reachability::Unknown << true;
    QTest::newRow("local only") << Reachability::Local << false;
    QTest::newRow("disconnected") << Reachability::Disconnected << false;
  }
  void reachabilityCountsAsOnline() {
    QFETCH(Reachability, reachability);
    QFETCH(bool, online);
    QCOMPARE(NetworkMonitor::isOnline(reachability), online);
  }

  void gioConnectivityMapsLikeQt() {
    QCOMPARE(NetworkMonitor::reachabilityFromConnectivity(G_NETWORK_CONNECTIVITY_LOCAL),
             Reachability::Local);
    QCOMPARE(NetworkMonitor::reachabilityFromConnectivity(G_NETWORK_CONNECTIVITY_LIMITED),
             Reachability::Site);
    // A captive portal becomes Site, as limited access does, and Site counts as online.
    QCOMPARE(NetworkMonitor::reachabilityFromConnectivity(G_NETWORK_CONNECTIVITY_PORTAL),
             Reachability::Site);
    QCOMPARE(NetworkMonitor::reachabilityFromConnectivity(G_NETWORK_CONNECTIVITY_FULL),
             Reachability::Online);
    // 99 is no value of GIO's enumeration. It has to end up as Unknown, and so as online, instead
    // of being cast to some other state.
    QCOMPARE(NetworkMonitor::reachabilityFromConnectivity(99), Reachability::Unknown);
  }

  void oneReportAfterStart() {
    NetworkMonitor monitor;
    QList<bool> reports;
    QObject::connect(&monitor, &NetworkMonitor::changed,
                     [&](bool online) { reports.append(online); });
    monitor.start();
    QVERIFY(reports.isEmpty());  // not from inside start()
    drain();
    QCOMPARE(reports.size(), 1);
    // Without a loaded backend there is no state to compare with, but the single report after
    // start is still required.
    if (QNetworkInformation::instance() != nullptr) {
      QCOMPARE(reports[0],
               NetworkMonitor::isOnline(QNetworkInformation::instance()->reachability()));
    }
    monitor.start();  // already running: no second start
    drain();
    QCOMPARE(reports.size(), 1);
  }

  void gioChangesAreReported() {
    if (!qtBackendIsGlib()) QSKIP("Qt's reachability backend here is not GIO's");
    NetworkMonitor monitor;
    QList<bool> reports;
    QObject::connect(&monitor, &NetworkMonitor::changed,
                     [&](bool online) { reports.append(online); });
    monitor.start();
    drain();
    announceGioChange();
    // One report came from the start and one from the announced change.
    QCOMPARE(reports.size(), 2);
    // The expected value is read from GIO and not taken from the TRUE in the signal, since the
    // machine running the test may really be offline.
    const bool current = NetworkMonitor::isOnline(NetworkMonitor::reachabilityFromConnectivity(
        g_network_monitor_get_connectivity(g_network_monitor_get_default())));
    QCOMPARE(reports[1], current);

    monitor.stop();
    announceGioChange();
    QCOMPARE(reports.size(), 2);
  }

  void reportWithoutCallbackIsDropped() {
    if (!qtBackendIsGlib()) QSKIP("Qt's reachability backend here is not GIO's");
    NetworkMonitor monitor;
    monitor.start();
    // The first report is spent here. Connecting afterwards does not replay it, so the list stays
    // empty until the next change is announced.
    drain();  // the first report finds no callback
    QList<bool> reports;
    QObject::connect(&monitor, &NetworkMonitor::changed,
                     [&](bool online) { reports.append(online); });
    QVERIFY(reports.isEmpty());
    announceGioChange();
    QCOMPARE(reports.size(), 1);
  }

  // A held start takes effect at release, once; a stop meanwhile cancels it.
  void heldStartBeginsAtRelease() {
    NetworkMonitor monitor;
    QList<bool> reports;
    QObject::connect(&monitor, &NetworkMonitor::changed,
                     [&](bool online) { reports.append(online); });
    monitor.hold();
    monitor.start();
    drain();
    QVERIFY(reports.isEmpty());
    monitor.release();
    drain();
    QCOMPARE(reports.size(), 1);
    // The held start was used up by the first release, so a second release without a new start
    // must not report again.
    monitor.release();
    drain();
    QCOMPARE(reports.size(), 1);

    // This monitor appends to the same list, so the count staying at 1 shows that it reported
    // nothing.
    NetworkMonitor stopped;
    QObject::connect(&stopped, &NetworkMonitor::changed,
                     [&](bool online) { reports.append(online); });
    stopped.hold();
    stopped.start();
    stopped.stop();
    stopped.release();
    drain();
    QCOMPARE(reports.size(), 1);
  }

  // The report is already queued when stop() runs, so stopping has to drop that one too and not
  // just end the later ones.
  void stopDropsAQueuedReport() {
    NetworkMonitor monitor;
    QList<bool> reports;
    QObject::connect(&monitor, &NetworkMonitor::changed,
                     [&](bool online) { reports.append(online); });
    monitor.start();
    monitor.stop();
    drain();
    QVERIFY(reports.isEmpty());
  }

  void destroyedMonitorReportsNothing() {
    // Declared outside the block so that it outlives the monitor: a late report would then show up
    // in the list.
    QList<bool> reports;
    {
      NetworkMonitor monitor;
      QObject::connect(&monitor, &NetworkMonitor::changed,
                       [&](bool online) { reports.append(online); });
      monitor.start();
    }
    // If the monitor left a handler connected behind it, this emission would reach it after its
    // destruction.
    if (qtBackendIsGlib())
      g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
    drain();
    QVERIFY(reports.isEmpty());
  }
};

QTEST_GUILESS_MAIN(NetworkMonitorTest)
#include "tst_network_monitor.moc"
