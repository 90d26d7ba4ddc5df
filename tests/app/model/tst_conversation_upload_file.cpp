// Reading an upload: regular files only, the size checked before anything is read.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "model/upload_file.h"

using namespace varnel::app::model;

namespace {

// The refusal text of reading `path`, or "ok:<size>".
QString outcome(const QString& path) {
  try {
    return QStringLiteral("ok:%1").arg(readUploadFile(path).size());
  } catch (const UploadFileError& error) {
    return QString::fromStdString(error.what());
  }
}

// On Linux ru_maxrss is the peak resident size of the whole process in kilobytes. It does not fall
// when memory is freed, so a buffer that raised the peak still shows after its release.
long maxResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// refusals() creates the file its row names, reads it through outcome() and compares one string,
// so accepted sizes and refusal texts share a single column. The second test adds a memory
// measurement around the same call.
class UploadFileTest : public QObject {
  Q_OBJECT

 private:
  // Shared by every row and both tests, and deleted with the test object. File names must
  // therefore stay distinct, or one row would find another's leftovers.
  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

 private Q_SLOTS:
  void refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("regular file") << "notiz.txt"
                                  << "ok:5";
    QTest::newRow("empty file") << "leer.txt"
                                << "ok:0";
    // The limit is inclusive: 26 * 1024 * 1024 = 27262976 bytes still pass, one more is refused.
    QTest::newRow("exactly the limit") << "grenze.bin"
                                       << "ok:27262976";
    QTest::newRow("one byte over") << "zu-gross.bin"
                                   << "Datei zu groß (27262977 Bytes, max 27262976)";
    QTest::newRow("folder") << "ordner"
                            << "Keine normale Datei – nur Dateien lassen sich anhängen.";
    QTest::newRow("FIFO without a writer")
        << "fifo"
        << "Keine normale Datei – nur Dateien lassen sich anhängen.";
    // A name with a leading slash is used as it stands instead of being placed in dir_.
    QTest::newRow("device") << "/dev/zero"
                            << "Keine normale Datei – nur Dateien lassen sich anhängen.";
    QTest::newRow("missing") << "fehlt.txt"
                             << "Datei nicht lesbar: ";  // then the system's reason
  }
  void refusals() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString file = name.startsWith('/') ? name : path(name);
    if (name == "notiz.txt" || name == "leer.txt") {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(name == "notiz.txt" ? "hallo" : "");
    } else if (name.endsWith(".bin")) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      // Resizing sets the length without writing content, which is enough because the size decides
      // here.
      QVERIFY(out.resize(kMaxUploadBytes + (name == "zu-gross.bin" ? 1 : 0)));
    } else if (name == "ordner") {
      QVERIFY(QDir().mkpath(file));
    } else if (name == "fifo") {
      QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }
    // A FIFO opened for reading would block here until a writer came.
    const QString got = outcome(file);
    // The system's reason varies, so a trailing ": " in the expected text asks for that prefix
    // plus at least one more character.
    if (expected.endsWith(QStringLiteral(": "))) {
      QVERIFY2(got.startsWith(expected) && got.size() > expected.size(), qPrintable(got));
    } else {
      QCOMPARE(got, expected);
    }
  }

  void aSparseGigabyteIsRefusedWithoutReading() {
    const QString file = path("gross.iso");
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      QVERIFY(out.resize(qint64(1) << 30));
    }
    // Taken after the file exists, so that the difference covers just the refused read; 8 * 1024
    // kilobytes are 8 MB.
    const long before = maxResidentKb();
    QCOMPARE(outcome(file), QStringLiteral("Datei zu groß (1073741824 Bytes, max 27262976)"));
    // Peak memory stays flat (well under the 27 MB limit, let alone a gigabyte).
    QVERIFY2(maxResidentKb() - before < 8 * 1024,
             qPrintable(QString::number(maxResidentKb() - before)));
  }
};

QTEST_GUILESS_MAIN(UploadFileTest)
#include "tst_conversation_upload_file.moc"
