/*
 * Runs fault rows, each on a rig of its own, and registers them with QTest by index; the first
 * step that fails returns its text and skips the rest, settling included.
 */
#include "fault_rows.h"

#include "model/session_model.h"

namespace varnel::e2e {

using namespace std::chrono_literals;

void forEachServer(E2eRig& rig, const std::function<void(testing::FakeServer&)>& apply) {
  for (int i = 0; i < kServers; ++i) apply(rig.server(i));
}

void addFaultRows(std::span<const FaultRow> rows) {
  QTest::addColumn<int>("row");
  // The index must fit the same rows later given to VARNEL_RUN_FAULT_ROW, which looks the row up
  // by it.
  for (int i = 0; i < int(rows.size()); ++i) QTest::newRow(rows[i].name) << i;
}

QString runFaultRow(const FaultRow& row) {
  E2eRig rig;
  if (const QString failed = rig.start(); !failed.isEmpty()) return failed;
  if (!rig.openConversation(row.openServer, 104)) return QStringLiteral("conversation not opened");
  if (row.begin) row.begin(rig);
  rig.injectRandomly(8, 4000ms, row.servers);
  if (row.end) {
    if (const QString failed = row.end(rig); !failed.isEmpty()) return failed;
  }
  return rig.settle(45000, row.signedOut);
}

}  // namespace varnel::e2e
