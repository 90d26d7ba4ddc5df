// What the Qt benchmarks share: the session list as the program shows it, and a main() that
// runs the benchmarks inside a QApplication (offscreen unless a platform is given).
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "model/list_model.h"
#include "model/session_merge.h"
#include "views/sessions/session_list_view.h"
#include "views/sessions/session_row_delegate.h"

namespace varnel::bench {

// The session list widget over the program's row model and proxy, with its row delegate, at
// the size of the program's list column. Not shown.
struct SessionListRig {
  app::model::RecordListModel<app::model::SessionRow> model{
      [](const app::model::SessionRow& r) {
        return r.accountKey + '#' + QString::number(r.session.id);
      },
      [](const app::model::SessionRow& r) { return r.session.displayName; }};
  app::views::SessionRowsModel proxy;
  app::views::SessionListWidget view;

  SessionListRig() {
    proxy.setSourceModel(&model);
    view.setModel(&proxy);
    view.setItemDelegate(new app::views::SessionRowDelegate({}, &view));
    view.resize(360, 700);
  }
};

}  // namespace varnel::bench

#define VARNEL_QT_BENCHMARK_MAIN()                                                               \
  int main(int argc, char** argv) {                                                              \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);                                                                \
    benchmark::Initialize(&argc, argv);                                                          \
    benchmark::RunSpecifiedBenchmarks();                                                         \
    benchmark::Shutdown();                                                                       \
    return 0;                                                                                    \
  }
