// One running copy per desktop session: the first owns the bus name, a later start raises it.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace varnel::app::program {

// The first copy owns the session-bus name "de.varnel.support" and answers
// org.freedesktop.Application.Activate on /de/varnel/support. Two copies would overwrite each
// other's account store. Main thread.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  static constexpr char kServiceName[] = "de.varnel.support";
  static constexpr char kObjectPath[] = "/de/varnel/support";

  explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first copy (or there is no session bus to ask); it then
  // answers later starts. False when another copy owns the name.
  bool claim();
  // Asks the first copy to come to the front; waits at most `timeoutMs` for its answer. Called
  // by a second copy before it has any window.
  bool activateFirst(int timeoutMs = 3000);

 Q_SIGNALS:
  // A later start asked this copy to come to the front.
  void activateRequested();

 private:
  QDBusConnection bus_;
  bool owner_ = false;
};

}  // namespace varnel::app::program
