// Opening a conversation of 2,000 messages (model change to the first paint at the bottom,
// 900 × 600) in the bubble list, beside a bare QListView over a QStringListModel of the same
// texts with word wrap, in the same run; and one appended message. Counter view_kB: what the
// view itself holds once it has painted, i.e. the heap's growth (small blocks and mapped large
// ones) from just before the model change to the paint, each time with a view that never showed
// rows before. Both models take the benchmark's list as it is (shared, not copied), so the growth
// is the view's own on either side.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <memory>

#include "fakes/model_test_environment.h"
#include "model/session_model.h"
#include "qt_bench.h"
#include "views/conversation/message_list_view.h"

using varnel::app::bindings::FfiMessage;

namespace {

constexpr int kMessages = 2000;

const char* const kLines[] = {
    "Hallo, meine Bestellung ist nicht angekommen.",
    "Das tut mir leid! Ich sehe sofort nach, einen Moment bitte.",
    "Können Sie mir bitte Ihre Bestellnummer nennen? Dann kann ich den Versandstatus prüfen und "
    "Ihnen sagen, wann das Paket ankommt.",
    "Danke.",
    "Die Rücksendung können Sie in Ihrem Konto anmelden.\nDas Etikett kommt per E-Mail.",
};

QList<FfiMessage> sampleMessages(int count, int firstId = 1) {
  QList<FfiMessage> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    FfiMessage m{};
    m.id = firstId + i;
    m.sessionId = 104;
    m.senderType = QString::fromLatin1(i % 3 ? "customer" : "agent");
    m.messageType = QString::fromLatin1(i % 17 == 5 ? "note" : "text");
    if (i % 3) m.senderName = QStringLiteral("Kundin");
    m.body = QString::fromUtf8(kLines[i % 5]) + QStringLiteral(" #%1").arg(firstId + i);
    m.createdAt = QStringLiteral("2026-12-16T14:05:00+01:00");
    out.append(m);
  }
  return out;
}

QStringList textsOf(const QList<FfiMessage>& messages) {
  QStringList out;
  for (const auto& m : messages) out.append(*m.body);
  return out;
}

// Bytes in use: small blocks and the separately mapped large ones.
size_t heapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// Runs the event loop until `view` has painted with its scroll bar at the bottom.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QAbstractItemView* view) : view_(view) {
    view->viewport()->installEventFilter(this);
  }
  void arm() { painted_ = false; }
  void wait() {
    while (!painted_) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const QScrollBar* bar = view_->verticalScrollBar();
      if (bar->maximum() > 0 && bar->value() == bar->maximum()) painted_ = true;
    }
    return false;
  }

 private:
  QAbstractItemView* view_;
  bool painted_ = false;
};

struct BubbleRig {
  BubbleRig() : model(env.env()), view(model) {
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
  }
  varnel::testing::ModelTestEnvironment env;
  varnel::app::model::SessionModel model;
  varnel::app::views::MessageListView view;
};

void BM_OpenBubbles(benchmark::State& state) {
  const auto messages = sampleMessages(kMessages);
  double viewKb = 0;
  for (auto _ : state) {
    // A fresh view each time: caches a view keeps from an earlier list would not be counted.
    BubbleRig rig;
    PaintWatch watch(&rig.view);
    const size_t before = heapInUse();
    QElapsedTimer timer;
    watch.arm();
    timer.start();
    rig.model.messagesModel()->setItems(messages);
    watch.wait();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    viewKb = (double(heapInUse()) - double(before)) / 1024;
  }
  state.counters["view_kB"] = viewKb;
}
BENCHMARK(BM_OpenBubbles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenBareList(benchmark::State& state) {
  const QStringList texts = textsOf(sampleMessages(kMessages));
  double viewKb = 0;
  for (auto _ : state) {
    QStringListModel strings;
    QListView view;
    view.setWordWrap(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setResizeMode(QListView::Adjust);
    view.setModel(&strings);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
    PaintWatch watch(&view);
    const size_t before = heapInUse();
    QElapsedTimer timer;
    watch.arm();
    timer.start();
    strings.setStringList(texts);  // shares the list, as the bubble model shares its rows
    view.scrollToBottom();         // lays the rows out first
    watch.wait();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    viewKb = (double(heapInUse()) - double(before)) / 1024;
  }
  state.counters["view_kB"] = viewKb;
}
BENCHMARK(BM_OpenBareList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AppendOneBubble(benchmark::State& state) {
  const auto messages = sampleMessages(kMessages);
  BubbleRig rig;
  PaintWatch watch(&rig.view);
  auto* rows = rig.model.messagesModel();
  rows->setItems(messages);
  watch.arm();
  watch.wait();
  int64_t next = kMessages + 1;
  for (auto _ : state) {
    const auto one = sampleMessages(1, int(next++));
    rig.view.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    watch.arm();
    timer.start();
    rows->append(one);
    watch.wait();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_AppendOneBubble)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

VARNEL_QT_BENCHMARK_MAIN()
