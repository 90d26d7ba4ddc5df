// SIGTERM and SIGINT (the session ending, Ctrl+C in a terminal) quit the program as closing its
// window does, so its work is stopped and its settings written.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace varnel::app::program {

// One per process, made on the main thread after the QApplication. While it lives, the two
// signals emit `quitRequested` on the main thread (through a pipe: a signal handler may do
// nothing else); afterwards they have their default effect again.
class QuitSignals final : public QObject {
  Q_OBJECT

 public:
  QuitSignals();
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 Q_SIGNALS:
  void quitRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace varnel::app::program
