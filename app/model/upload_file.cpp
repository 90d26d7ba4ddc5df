/*
 * Reads a whole file into memory for upload, or throws UploadFileError with the text for the
 * agent. The path is checked first and the opened descriptor again, since the name may lead to
 * another file by then. The read loop counts the bytes itself, so the limit holds even if the file
 * grows. Every refusal goes through refuse, and an open descriptor is closed on that way too.
 */
#include "model/upload_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace varnel::app::model {

namespace {

[[noreturn]] void refuse(const QString& text) {
  throw UploadFileError(text.toStdString());
}

QString tooLarge(int64_t size, int64_t maxBytes) {
  return QStringLiteral("Datei zu groß (%1 Bytes, max %2)").arg(size).arg(maxBytes);
}

void checkStat(const struct stat& info, int64_t maxBytes) {
  if (!S_ISREG(info.st_mode))
    refuse(QStringLiteral("Keine normale Datei – nur Dateien lassen sich anhängen."));
  // The limit itself is allowed: with the default, 27262976 bytes pass and 27262977 are refused.
  if (int64_t(info.st_size) > maxBytes) refuse(tooLarge(int64_t(info.st_size), maxBytes));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Uses errno, so no call that may change it can come between the failed one and this.
QString reason() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

QByteArray readUploadFile(const QString& path, int64_t maxBytes) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) {
    refuse(QStringLiteral("Datei nicht lesbar: ") + reason());
  }
  checkStat(info, maxBytes);
  // Non-blocking, so a file swapped for a FIFO since the check cannot hang the open; the
  // descriptor is checked again before reading.
  Fd fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) refuse(QStringLiteral("Datei nicht lesbar: ") + reason());
  if (::fstat(fd.get(), &info) != 0) refuse(QStringLiteral("Datei nicht lesbar: ") + reason());
  checkStat(info, maxBytes);

  QByteArray data;
  data.reserve(qsizetype(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A signal interrupted the read before any byte came, which is no failure; read again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refuse(QStringLiteral("Datei nicht lesbar: ") + reason());
    if (got == 0) break;
    // The file may have grown since the check.
    if (int64_t(data.size()) + got > maxBytes)
      refuse(tooLarge(int64_t(data.size()) + got, maxBytes));
    data.append(buffer, qsizetype(got));
  }
  return data;
}

}  // namespace varnel::app::model
