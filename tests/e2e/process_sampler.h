// Samples this process's proportional memory, threads and open descriptors from /proc, for the
// soak's flatness checks. Main thread (reads small /proc files).
#pragma once

#include <QList>
#include <QString>

namespace varnel::e2e {

struct ProcessSample {
  qint64 atMs = 0;         // since the run began
  qint64 pssKb = -1;       // smaps_rollup "Pss:"
  qint64 pssAnonKb = -1;   // of it, anonymous memory ("Pss_Anon:"): the heap, where leaks live
  int threads = -1;        // status "Threads:"
  int pooledThreads = -1;  // of them, idle or busy threads of a QThreadPool
  int otherThreads = -1;   // the rest: the main thread, socket and library threads
  int fds = -1;            // entries of /proc/self/fd
  int injected = 0;        // customer messages sent so far
  int faults = 0;          // faults applied so far
};

// One sample now; fields stay -1 when /proc cannot be read. In builds on glibc's allocator the
// free pages of its arenas are handed back first, so the figure follows live memory rather than
// what the allocator happens to keep cached.
ProcessSample sampleProcess();

QString describe(const ProcessSample& sample);

// Whether this build runs under AddressSanitizer, whose allocator keeps freed blocks back.
bool underAddressSanitizer();

// The largest value of `field` among samples[from, to).
int windowMax(const QList<ProcessSample>& samples, qsizetype from, qsizetype to,
              int ProcessSample::*field);

}  // namespace varnel::e2e
