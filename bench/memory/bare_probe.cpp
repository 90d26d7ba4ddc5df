// The baseline: a bare QApplication with a QListView over a QStringListModel of
// VARNEL_MEMORY_SESSIONS customer names; prints "shown" once the list has painted.
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QStringListModel>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

namespace {

class PaintReporter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Paint) {
      reported_ = true;
      QTimer::singleShot(500, [] {
        std::printf("shown\n");
        std::fflush(stdout);
      });
    }
    return QObject::eventFilter(object, event);
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int count = qEnvironmentVariableIntValue("VARNEL_MEMORY_SESSIONS");
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) names.append(QStringLiteral("Kundin %1").arg(1001 + i));
  QStringListModel model(names);
  names.clear();
  QListView view;
  view.setWindowTitle(QStringLiteral("bare"));
  view.setModel(&model);
  view.resize(920, 600);
  PaintReporter reporter;
  view.viewport()->installEventFilter(&reporter);
  view.show();
  return QApplication::exec();
}
