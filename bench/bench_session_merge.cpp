// Merging three accounts' session lists (dedupe per server, key map, queue sum, newest-first
// sort) beside a plain std::stable_sort of the same records by the same key.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>

#include "model/session_merge.h"

namespace {

using varnel::app::bindings::FfiSession;
using varnel::app::bindings::FfiSessionList;
using varnel::app::model::AccountSessions;
using varnel::app::model::ListedSession;

// Times the merge of several accounts' session lists against a bare sort, so the work around the
// sort shows as the difference. answers() builds the same deterministic input for both benchmarks,
// 10200 records in all. The merge gets them per account, the sort as one flat list in account
// order.
constexpr int kAccounts = 3;
constexpr int kPerAccount = 3400;

// Realistic records; every 4th time repeats, so equal keys exercise the stable order.
QList<AccountSessions> answers() {
  QList<AccountSessions> out;
  for (int a = 0; a < kAccounts; ++a) {
    const QString base = QStringLiteral("https://server%1.example").arg(a);
    FfiSessionList list{{}, 17};
    for (int i = 0; i < kPerAccount; ++i) {
      FfiSession s{};
      // Ids start again at 1000 in each account, so an id is unique only within its server.
      s.id = 1000 + i;
      s.displayName = QStringLiteral("Kundin Nummer %1").arg(i);
      s.customerName = s.displayName;
      s.status = QStringLiteral("active");
      s.lastMessage =
          QStringLiteral("Guten Tag, ich habe eine Frage zu meiner Bestellung %1").arg(i);
      // 7919 shares no factor with 2000, so the remainders come in scattered order, and rounding
      // down to a multiple of 4 leaves 500 distinct times. For i = 1: 7919 % 2000 = 1919, rounded
      // to 1916, which is day 02, 07:56.
      const int minute = (i * 7919) % 2000 / 4 * 4;
      s.lastMessageAt = QStringLiteral("2024-05-%1 %2:%3:00")
                            .arg(1 + minute / 1440 % 28, 2, 10, QLatin1Char('0'))
                            .arg(minute / 60 % 24, 2, 10, QLatin1Char('0'))
                            .arg(minute % 60, 2, 10, QLatin1Char('0'));
      list.sessions.append(s);
    }
    out.append(AccountSessions::of(base + QStringLiteral("#1"), base, std::move(list)));
  }
  return out;
}

void BM_MergeAndSort(benchmark::State& state) {
  const QList<AccountSessions> input = answers();
  for (auto _ : state) {
    auto merged = varnel::app::model::mergeSessionLists(input);
    benchmark::DoNotOptimize(merged.rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kAccounts * kPerAccount);
}
BENCHMARK(BM_MergeAndSort)->Unit(benchmark::kMicrosecond);

void BM_PlainStableSort(benchmark::State& state) {
  QList<ListedSession> all;
  for (const auto& a : answers()) {
    for (const auto& row : a.rows) all.append(row.session);
  }
  for (auto _ : state) {
    state.PauseTiming();  // only the sort counts; the copy restores the unsorted input
    QList<ListedSession> copy = all;
    // QList shares its data on copy, so without this the deep copy would happen at begin(), inside
    // the timed part.
    copy.detach();
    state.ResumeTiming();
    // The timestamps have fixed width with the largest unit first, so comparing text gives time
    // order. A missing time counts as empty and sorts last.
    std::stable_sort(copy.begin(), copy.end(), [](const ListedSession& a, const ListedSession& b) {
      static const QString empty;
      return (a.lastMessageAt ? *a.lastMessageAt : empty) >
             (b.lastMessageAt ? *b.lastMessageAt : empty);
    });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * kAccounts * kPerAccount);
}
BENCHMARK(BM_PlainStableSort)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
