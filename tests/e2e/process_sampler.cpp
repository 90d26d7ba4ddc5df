/*
 * Reads the process's own figures from /proc into a ProcessSample and finds the peak of one field
 * over a run of samples. Small readers answer -1 for what they cannot read, and sampleProcess
 * passes that on; the time, message and fault counts are left to its caller.
 */
#include "process_sampler.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, Clang answers through __has_feature; the nested #if keeps
// preprocessors without it from parsing the call.
#define VARNEL_E2E_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_E2E_ASAN 1
#endif
#endif

namespace varnel::e2e {

namespace {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  // /proc files report a size of 0: readAll reads on to the end regardless.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number after `key` in a "Key:   value ..." text, or -1.
qint64 fieldOf(const QByteArray& text, const QByteArray& key) {
  for (const QByteArray& line : text.split('\n')) {
    // The colon in the key matters: a bare "Pss" would also match "Pss_Anon:".
    if (!line.startsWith(key)) continue;
    bool ok = false;
    // From "Pss:    1234 kB" the key is cut off, the blanks trimmed, and "1234" taken before the
    // unit.
    const qint64 value = line.mid(key.size()).trimmed().split(' ').value(0).toLongLong(&ok);
    return ok ? value : -1;
  }
  return -1;
}

int entriesOf(const QString& path) {
  const QDir dir(path);
  if (!dir.exists()) return -1;
  // Descriptors of sockets and pipes are links to no existing file; without QDir::System the
  // listing would drop them.
  return int(dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

int pooledThreads() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  if (!tasks.exists()) return -1;
  int pooled = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    // A thread that ended since the listing cannot be opened and is not counted.
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)") ++pooled;
  }
  return pooled;
}

}  // namespace

ProcessSample sampleProcess() {
#if defined(__GLIBC__) && !defined(VARNEL_E2E_ASAN)
  malloc_trim(0);
#endif
  ProcessSample sample;
  const QByteArray rollup = contentOf(QStringLiteral("/proc/self/smaps_rollup"));
  sample.pssKb = fieldOf(rollup, "Pss:");
  sample.pssAnonKb = fieldOf(rollup, "Pss_Anon:");
  sample.threads = int(fieldOf(contentOf(QStringLiteral("/proc/self/status")), "Threads:"));
  sample.pooledThreads = pooledThreads();
  if (sample.threads >= 0 && sample.pooledThreads >= 0)
    sample.otherThreads = sample.threads - sample.pooledThreads;
  // The listing's own descriptor is counted too; it is there in every sample alike.
  sample.fds = entriesOf(QStringLiteral("/proc/self/fd"));
  return sample;
}

QString describe(const ProcessSample& sample) {
  return QStringLiteral(
             "t=%1s pss=%2kB (anon %3kB) threads=%4 (pooled %5) fds=%6 messages=%7 faults=%8")
      .arg(double(sample.atMs) / 1000.0, 0, 'f', 1)
      .arg(sample.pssKb)
      .arg(sample.pssAnonKb)
      .arg(sample.threads)
      .arg(sample.pooledThreads)
      .arg(sample.fds)
      .arg(sample.injected)
      .arg(sample.faults);
}

bool underAddressSanitizer() {
#if defined(VARNEL_E2E_ASAN)
  return true;
#else
  return false;
#endif
}

int windowMax(const QList<ProcessSample>& samples, qsizetype from, qsizetype to,
              int ProcessSample::*field) {
  // Stays -1 for an empty window. Bounds are clamped: from -5 to 10 over 4 samples looks at 0 to
  // 3.
  int most = -1;
  for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, samples.size()); ++i) {
    most = std::max(most, samples[i].*field);
  }
  return most;
}

}  // namespace varnel::e2e
