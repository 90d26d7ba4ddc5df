// A 3 MB customer message against a 100-character one, in the same run: one wheel step of the
// conversation (scroll and paint the viewport, 900 × 600) among 60 ordinary messages, and one
// paint of the session list (360 × 700, 20 rows) whose first row previews that message, as a
// hover repaints it. The long message's first layout is a one-time cost, counted apart
// (first_layout_ms). Run with --benchmark_repetitions=N for the median and spread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include "fakes/model_test_environment.h"
#include "model/list_model.h"
#include "model/session_merge.h"
#include "model/session_model.h"
#include "qt_bench.h"
#include "views/conversation/message_list_view.h"
#include "views/sessions/session_list_view.h"
#include "views/sessions/session_row_delegate.h"

using varnel::app::bindings::FfiMessage;
using varnel::app::model::ListedSession;
using varnel::app::model::RecordListModel;
using varnel::app::model::SessionRow;

namespace {

constexpr int kLongLength = 3 * 1000 * 1000;
constexpr int kShortLength = 100;
constexpr int kOthers = 60;

// Ordinary German chat text with a line break now and then, cut to `length`.
QString textOf(int length) {
  const QString sentence = QStringLiteral(
      "Guten Tag, ich habe eine Frage zu meiner Bestellung und der Lieferung nach Hause. ");
  QString out;
  out.reserve(length + sentence.size());
  for (int i = 0; out.size() < length; ++i) {
    out += sentence;
    if (i % 12 == 11) out += u'\n';
  }
  out.truncate(length);
  return out;
}

QList<FfiMessage> conversation(int longLength) {
  QList<FfiMessage> out;
  for (int i = 0; i <= kOthers; ++i) {
    FfiMessage m{};
    m.id = i + 1;
    m.sessionId = 104;
    m.senderType = QString::fromLatin1(i % 2 ? "customer" : "agent");
    m.messageType = QStringLiteral("text");
    m.body = i == kOthers / 2 ? textOf(longLength) : textOf(60 + i % 5 * 20);
    m.createdAt = QStringLiteral("2026-12-16T14:05:00+01:00");
    out.append(m);
  }
  return out;
}

// Arg: the length of the one message that differs.
void BM_ConversationWheelStep(benchmark::State& state) {
  const int length = int(state.range(0));
  varnel::testing::ModelTestEnvironment env;
  varnel::app::model::SessionModel model(env.env());
  varnel::app::views::MessageListView view(model);
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  const auto messages = conversation(length);
  QElapsedTimer first;
  first.start();
  model.messagesModel()->setItems(messages);
  static_cast<QListView&>(view).doItemsLayout();  // public in QListView
  // Into the message that differs: its middle for the long one.
  const QRect rect = view.visualRect(view.model()->index(kOthers / 2, 0));
  QScrollBar* bar = view.verticalScrollBar();
  const int start = std::clamp(rect.top() + rect.height() / 2, 0, bar->maximum());
  bar->setValue(start);
  view.viewport()->repaint();
  state.counters["first_layout_ms"] = double(first.nsecsElapsed()) / 1e6;
  const int step = 3 * view.fontMetrics().lineSpacing();  // one wheel notch: three lines
  int direction = 1;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (bar->value() + direction * step > std::min(bar->maximum(), start + 40 * step) ||
        bar->value() + direction * step < std::max(0, start - 40 * step)) {
      direction = -direction;
    }
    bar->setValue(bar->value() + direction * step);
    view.viewport()->repaint();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_ConversationWheelStep)
    ->Arg(kShortLength)
    ->Arg(kLongLength)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Arg: the length of the first row's last message.
void BM_SessionListHoverPaint(benchmark::State& state) {
  const int length = int(state.range(0));
  QList<SessionRow> rows;
  for (int i = 0; i < 20; ++i) {
    varnel::app::bindings::FfiSession s{};
    s.id = i;
    s.displayName = QStringLiteral("Kundin Nummer %1").arg(i);
    s.status = i % 3 ? QStringLiteral("active") : QStringLiteral("queue");
    s.lastMessage = i == 0 ? textOf(length) : textOf(40 + i);
    s.unreadCount = i % 5 == 0;
    rows.append({QStringLiteral("https://a.example#1"), ListedSession::of(std::move(s)), i});
  }
  varnel::bench::SessionListRig rig;
  auto& model = rig.model;
  auto& view = rig.view;
  view.show();
  model.setItems(rows);
  view.doItemsLayout();
  QCoreApplication::processEvents();
  const QRect first = view.visualRect(view.model()->index(0, 0));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    view.viewport()->repaint(first);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_SessionListHoverPaint)
    ->Arg(kShortLength)
    ->Arg(kLongLength)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

VARNEL_QT_BENCHMARK_MAIN()
