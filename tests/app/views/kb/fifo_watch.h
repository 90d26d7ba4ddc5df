// Helpers for tests that an article never opens a local file: a data: SVG naming a file, and a
// watch that sees whenever a FIFO gets a reader.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

namespace varnel::testing {

// A data: URL of an SVG that shows the file at `path`.
inline QString svgNaming(const QString& path) {
  const QString svg = QStringLiteral(
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"50\" height=\"40\">"
                          "<image width=\"50\" height=\"40\" href=\"%1\" xlink:href=\"%1\"/></svg>")
                          .arg(path);
  return QStringLiteral("data:image/svg+xml;base64,") +
         QString::fromLatin1(svg.toUtf8().toBase64());
}

// Watches a FIFO from another thread: whenever something opens it for reading, the watch sees
// it (a non-blocking open for writing succeeds) and lets the reader go again (end of file).
class FifoWatch {
 public:
  explicit FifoWatch(QByteArray path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~FifoWatch() {
    stop_ = true;
    thread_.join();
  }
  bool readerSeen() const { return seen_; }

 private:
  void run() {
    while (!stop_) {
      const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        seen_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  QByteArray path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::thread thread_;
};

}  // namespace varnel::testing
