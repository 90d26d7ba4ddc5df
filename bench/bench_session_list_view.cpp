// Publishing 10,000 sessions into the session list until it is laid out and one viewport is
// painted, beside a bare QListView over a QStringListModel of the same names; then painting the
// whole list page by page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include "model/list_model.h"
#include "model/session_merge.h"
#include "qt_bench.h"
#include "views/sessions/session_list_view.h"
#include "views/sessions/session_row_delegate.h"

namespace {

using varnel::app::model::ListedSession;
using varnel::app::model::RecordListModel;
using varnel::app::model::SessionRow;

constexpr int kRows = 10000;

// Row i depends only on i, so every run gets the same list: i % 3 == 0 gives "queue" (3,334 rows,
// the rest "active"), and i % 5 == 0 converts to an unread count of 1, otherwise 0.
QList<SessionRow> rows() {
  QList<SessionRow> out;
  for (int i = 0; i < kRows; ++i) {
    varnel::app::bindings::FfiSession s{};
    s.id = i;
    s.displayName = QStringLiteral("Kundin Nummer %1").arg(i);
    s.status = i % 3 ? QStringLiteral("active") : QStringLiteral("queue");
    s.lastMessage = QStringLiteral("Guten Tag, eine Frage zu Bestellung %1").arg(i);
    s.unreadCount = i % 5 == 0;
    out.append({QStringLiteral("https://a.example#1"), ListedSession::of(std::move(s)), i});
  }
  return out;
}

// The input is built once outside the loop, so only the rig's construction and teardown, the
// publish, the layout and the paint are timed.
void BM_SessionListPublish(benchmark::State& state) {
  const QList<SessionRow> input = rows();
  for (auto _ : state) {
    varnel::bench::SessionListRig rig;
    auto& model = rig.model;
    auto& view = rig.view;
    model.setItems(input);
    // Forces the layout now; the view would otherwise leave it to the event loop, which never runs
    // here.
    view.doItemsLayout();
    benchmark::DoNotOptimize(view.grab());
  }
}
BENCHMARK(BM_SessionListPublish)->Unit(benchmark::kMillisecond);

void BM_BareListPublish(benchmark::State& state) {
  QStringList names;
  for (const auto& r : rows()) names.append(r.session.displayName);
  for (auto _ : state) {
    QStringListModel model;
    QListView view;
    // Lets the view take one row's size for all instead of asking for 10,000 size hints.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(360, 700);
    // Filled after setModel(), so the attached view handles the model's reset within the timing.
    model.setStringList(names);
    view.doItemsLayout();
    benchmark::DoNotOptimize(view.grab());
  }
}
BENCHMARK(BM_BareListPublish)->Unit(benchmark::kMillisecond);

void BM_SessionListPaintAllPages(benchmark::State& state) {
  varnel::bench::SessionListRig rig;
  auto& model = rig.model;
  auto& view = rig.view;
  model.setItems(rows());
  // The scroll bar's range comes from the layout, so this must precede the loop that reads
  // maximum() and pageStep().
  view.doItemsLayout();
  QScrollBar* bar = view.verticalScrollBar();
  for (auto _ : state) {
    for (int at = 0; at <= bar->maximum(); at += bar->pageStep()) {
      bar->setValue(at);
      benchmark::DoNotOptimize(view.viewport()->grab());
    }
  }
}
BENCHMARK(BM_SessionListPaintAllPages)->Unit(benchmark::kMillisecond);

}  // namespace

VARNEL_QT_BENCHMARK_MAIN()
