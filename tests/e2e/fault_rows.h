// One row of the fault matrix: which conversation is open, what goes wrong while customers
// write, and how it ends. The ledger is checked after every row.
#pragma once

#include <QList>
#include <QString>
#include <QTest>
#include <functional>
#include <optional>
#include <span>

#include "e2e_rig.h"

namespace varnel::e2e {

struct FaultRow {
  const char* name;
  int openServer = kLive;
  // Starts the fault (may schedule more for later in the window).
  std::function<void(E2eRig&)> begin;
  // Ends it once the window is over; checks of the row's own may go here (empty: they hold).
  std::function<QString(E2eRig&)> end;
  // Which servers customers write to during the window.
  QList<int> servers = {kLive, kPolled, kTls};
  // The account the fault signs out, if any.
  std::optional<int> signedOut;
};

// Opens the row's conversation, starts the fault, lets customers write for the window, ends the
// fault and waits for the ledger. Empty on success, else what failed.
QString runFaultRow(const FaultRow& row);

// The rows as the data of a QTest function: one column "row", the index, named after the row.
void addFaultRows(std::span<const FaultRow> rows);
// Runs the fetched row; the test fails with what went wrong.
#define VARNEL_RUN_FAULT_ROW(rows)                   \
  do {                                               \
    QFETCH(int, row);                                \
    const QString faults = runFaultRow((rows)[row]); \
    QVERIFY2(faults.isEmpty(), qPrintable(faults));  \
  } while (false)

// Every server, for faults that hit them all.
void forEachServer(E2eRig& rig, const std::function<void(testing::FakeServer&)>& apply);

}  // namespace varnel::e2e
