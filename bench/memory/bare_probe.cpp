// The baseline: the bare client (bare_client.h) lists the servers named in VARNEL_MEMORY_SERVERS
// (space-separated base URLs) with the tokens in VARNEL_MEMORY_TOKENS (the same order) in a
// two-line QListView; prints "shown <rows>" once the list has painted, "failed <why>" when the
// rows did not come.
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

#include "bare_client.h"

namespace {

class PaintReporter final : public QObject {
 public:
  PaintReporter(const varnel::bench::BareClient& client, int expected)
      : client_(client), expected_(expected) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Paint && client_.rows() >= expected_) {
      reported_ = true;
      QTimer::singleShot(500, [this] {
        std::printf("shown %lld\n", static_cast<long long>(client_.rows()));
        std::fflush(stdout);
      });
    }
    return QObject::eventFilter(object, event);
  }

 private:
  const varnel::bench::BareClient& client_;
  int expected_;
  bool reported_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QStringList urls =
      qEnvironmentVariable("VARNEL_MEMORY_SERVERS").split(u' ', Qt::SkipEmptyParts);
  const QStringList tokens =
      qEnvironmentVariable("VARNEL_MEMORY_TOKENS").split(u' ', Qt::SkipEmptyParts);
  std::vector<varnel::bench::BareServer> servers;
  for (qsizetype i = 0; i < urls.size() && i < tokens.size(); ++i) {
    servers.push_back({urls[i].toStdString(), tokens[i].toStdString()});
  }
  varnel::bench::BareClient client(std::move(servers));
  const int expected = qEnvironmentVariableIntValue("VARNEL_MEMORY_SESSIONS");
  PaintReporter reporter(client, expected);
  client.view().setWindowTitle(QStringLiteral("bare"));
  client.view().resize(920, 600);
  client.view().viewport()->installEventFilter(&reporter);
  client.view().show();
  client.load([&client, expected] {
    client.view().viewport()->update();
    if (client.rows() < expected) {
      std::printf("failed %lld of %d rows\n", static_cast<long long>(client.rows()), expected);
      std::fflush(stdout);
    }
  });
  return QApplication::exec();
}
