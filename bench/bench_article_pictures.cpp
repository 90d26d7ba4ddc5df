// An article with a page's budget of large but legal pictures (four PNGs of 2048 × 2048, 16 MiB
// each decoded) as data: URLs: the longest time the event loop stood still from loading the page
// until every picture is shown (longest_stall_ms), in the program's view, which decodes off the
// main thread, against a bare QTextBrowser that decodes the same pictures in its loadResource on
// the main thread, measured in the same run. total_ms: until every picture is there.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include "qt_bench.h"
#include "views/kb/html_data_image.h"
#include "views/kb/html_view.h"

using namespace varnel::app::views;

namespace {

constexpr int kPictures = 4;
constexpr int kSide = 2048;

QString page() {
  static const QString html = [] {
    QString out;
    for (int i = 0; i < kPictures; ++i) {
      QImage image(kSide, kSide, QImage::Format_RGB32);
      for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) line[x] = qRgb((x + i * 40) & 255, y & 255, (x ^ y) & 255);
      }
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      out += QStringLiteral("<p><img src=\"data:image/png;base64,%1\"></p>")
                 .arg(QString::fromLatin1(png.toBase64()));
    }
    return out + QStringLiteral("<p>Ende</p>");
  }();
  return html;
}

// The bare baseline: every picture decoded where Qt asks for it.
class DecodingBrowser final : public QTextBrowser {
 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::ImageResource) return decodeDataImage(name);
    return QByteArray();
  }
};

// Shows `view` at the article's size, calls `load` and runs the event loop with a 1 ms tick
// until `done`; reports the longest gap between ticks (or from the start to the first tick) and
// the whole time, in milliseconds.
template <typename View, typename Load, typename Done>
void measure(benchmark::State& state, View& view, Load load, Done done) {
  view.resize(560, 600);
  view.show();
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start();
  load();
  (void)view.grab();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const qint64 now = clock.nsecsElapsed();
  state.counters["longest_stall_ms"] = std::max(longest, now - last) / 1e6;
  state.counters["total_ms"] = now / 1e6;
}

void BM_ProgramView(benchmark::State& state) {
  const QString html = page();
  for (auto _ : state) {
    HTMLView view;
    measure(
        state, view, [&] { view.setFragment(html); },
        [&] {
          return view.images()->pendingCount() == 0 &&
                 view.images()->bytesHeld() == qint64(kPictures) * kSide * kSide * 4;
        });
  }
}
BENCHMARK(BM_ProgramView)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareMainThreadDecoding(benchmark::State& state) {
  const QString html = page();
  for (auto _ : state) {
    DecodingBrowser view;
    measure(
        state, view, [&] { view.setHtml(html); }, [] { return true; });
  }
}
BENCHMARK(BM_BareMainThreadDecoding)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

VARNEL_QT_BENCHMARK_MAIN()
