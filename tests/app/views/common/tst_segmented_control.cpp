// The segmented control: choices reported but applied by the owner, the chosen segment's look
// and what assistive tools read; from the keyboard one Tab stop entered at the shown segment,
// arrows that move the focus without choosing, Space and Return that choose, and a focus that
// shows as a frame, never as a second chosen segment.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "view_test_support.h"
#include "views/common/colors.h"
#include "views/common/segmented_control.h"
#include "views/common/theme.h"

using namespace varnel::app::views;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// How far apart two colours are (0 to 441).
double distance(const QColor& a, const QColor& b) {
  const double r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
  return std::sqrt(r * r + g * g + bl * bl);
}

// Rows of light and dark palettes tinted with the brand colour, and the screenshot's name.
void paletteRows(const QString& screenshot) {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<QString>("name");
  QTest::newRow("light") << tintedPalette(QApplication::style()->standardPalette(), brandColor())
                         << screenshot + "-light";
  QTest::newRow("dark") << tintedPalette(varnel::testing::darkPalette(), brandColor())
                        << screenshot + "-dark";
}

// Three segments between two fields, in a window whose owner shows every choice at once, as
// the views do through their model.
struct SegmentsWindow {
  QWidget window;
  QLineEdit* before = new QLineEdit(&window);
  SegmentedControl* control = new SegmentedControl(&window);
  QLineEdit* after = new QLineEdit(&window);
  QStringList chosen;

  explicit SegmentsWindow(const std::optional<QString>& value,
                          const QPalette& palette = QApplication::palette()) {
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(control);
    layout->addWidget(after);
    control->setSegments({{QStringLiteral("mine"), QStringLiteral("Meine Chats"), {}, {}},
                          {QStringLiteral("queue"), QStringLiteral("Warteschlange"), {}, {}},
                          {QStringLiteral("all"), QStringLiteral("Alle"), {}, {}}});
    control->setValue(value);
    QObject::connect(control, &SegmentedControl::chosen, control, [this](const QString& v) {
      chosen.append(v);
      control->setValue(v);
    });
    window.resize(380, 120);
    window.show();
  }
  QToolButton* segment(const QString& value) const { return control->button(value); }
  bool activate() {
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
  }
  // A key to whatever holds the focus.
  static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
};

}  // namespace

class SegmentedControlTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A click reports the choice but shows the value only once the owner sets it.
  void segmentedControlEmitsButNeverApplies() {
    SegmentedControl control;
    control.setSegments({{QStringLiteral("mine"), QStringLiteral("Meine & Chats"), {}, {}},
                         {QStringLiteral("queue"), QStringLiteral("Warteschlange"), {}, {}}});
    control.show();
    QCOMPARE(control.button(QStringLiteral("mine"))->text(), QStringLiteral("Meine && Chats"));
    QCOMPARE(control.button(QStringLiteral("mine"))->accessibleName(),
             QStringLiteral("Meine & Chats"));
    QVERIFY(!control.button(QStringLiteral("mine"))->isChecked());  // value none
    QSignalSpy chosen(&control, &SegmentedControl::chosen);
    QTest::mouseClick(control.button(QStringLiteral("queue")), Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toString(), QStringLiteral("queue"));
    QVERIFY(!control.button(QStringLiteral("queue"))->isChecked());
    control.setValue(QStringLiteral("queue"));
    QVERIFY(control.button(QStringLiteral("queue"))->isChecked());
    QTest::mouseClick(control.button(QStringLiteral("mine")), Qt::LeftButton);
    QVERIFY(control.button(QStringLiteral("queue"))->isChecked());
    QVERIFY(!control.button(QStringLiteral("mine"))->isChecked());
    control.setValue(QStringLiteral("other"));
    QVERIFY(!control.button(QStringLiteral("queue"))->isChecked());
  }

  // The chosen segment is filled with the tint in light and dark palettes alike, far from the
  // look of the others; assistive tools read the segments as radio buttons, the chosen checked.
  void chosenSegmentStandsOut_data() { paletteRows(QStringLiteral("segments")); }
  void chosenSegmentStandsOut() {
    QFETCH(QPalette, palette);
    QFETCH(QString, name);
    QWidget window;
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* lists = new SegmentedControl(&window);
    lists->setSegments({{QStringLiteral("mine"), QStringLiteral("Meine Chats"), {}, {}},
                        {QStringLiteral("queue"), QStringLiteral("Warteschlange"), {}, {}},
                        {QStringLiteral("all"), QStringLiteral("Alle"), {}, {}}});
    lists->setValue(QStringLiteral("queue"));
    auto* presence = new SegmentedControl(&window);
    presence->setSegments({{QStringLiteral("online"), QStringLiteral("Online"), {}, {}},
                           {QStringLiteral("away"), QStringLiteral("Abwesend"), {}, {}},
                           {QStringLiteral("offline"), QStringLiteral("Offline"), {}, {}}});
    presence->setValue(QStringLiteral("online"));
    layout->addWidget(lists);
    layout->addWidget(presence);
    window.resize(380, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!varnel::testing::saveScreenshot(&window, name).isEmpty());

    const QColor tint = palette.color(QPalette::Highlight);
    const auto inside = [](QToolButton* button) {
      const QImage image = button->grab().toImage();
      return image.pixelColor(5, image.height() / 2 - image.height() / 4);
    };
    const QColor chosen = inside(lists->button(QStringLiteral("queue")));
    const QColor other = inside(lists->button(QStringLiteral("mine")));
    QVERIFY2(distance(chosen, tint) < 24, qPrintable(chosen.name() + " vs " + tint.name()));
    QVERIFY2(distance(chosen, other) > 100, qPrintable(chosen.name() + " vs " + other.name()));

    for (const QString& value : {QStringLiteral("mine"), QStringLiteral("queue")}) {
      QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(lists->button(value));
      QVERIFY(segment);
      QCOMPARE(segment->role(), QAccessible::RadioButton);
      QCOMPARE(bool(segment->state().checked), value == QStringLiteral("queue"));
    }
  }

  // Tab enters at the shown segment and leaves after it; the arrows only move the focus, with
  // no wrap; Shift+Tab comes back to the shown segment, wherever the focus was inside.
  void oneTabStopAndArrowsThatOnlyMove() {
    SegmentsWindow w(QStringLiteral("queue"));
    QVERIFY(w.activate());
    w.before->setFocus();
    w.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.segment("queue"));
    const QList<std::pair<Qt::Key, const char*>> moves{
        {Qt::Key_Right, "all"}, {Qt::Key_Right, "all"}, {Qt::Key_Left, "queue"},
        {Qt::Key_Up, "mine"},   {Qt::Key_Left, "mine"}, {Qt::Key_Down, "queue"}};
    for (const auto& [key, focus] : moves) {
      w.key(key);
      QCOMPARE(QApplication::focusWidget(), w.segment(focus));
    }
    QVERIFY(w.chosen.isEmpty());
    QCOMPARE(w.control->value(), std::optional<QString>("queue"));

    w.key(Qt::Key_Left);
    w.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.after);
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.segment("queue"));
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.before);
    w.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.segment("queue"));
    QVERIFY(w.chosen.isEmpty());
  }

  void keysChooseTheFocusedSegment_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
  void keysChooseTheFocusedSegment() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    SegmentsWindow w(QStringLiteral("mine"));
    QVERIFY(w.activate());
    w.before->setFocus();
    w.key(Qt::Key_Tab);
    w.key(Qt::Key_Right);
    w.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.chosen, QStringList{"queue"});
    QVERIFY(w.segment("queue")->isChecked());
    QVERIFY(!w.segment("mine")->isChecked());
    // Once more on the shown segment: reported again, the owner decides what that means.
    w.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.chosen, (QStringList{"queue", "queue"}));
    // Tab leaves and Shift+Tab comes back at the new choice.
    w.key(Qt::Key_Tab);
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.segment("queue"));
  }

  // With no segment shown the control is entered at the first.
  void noValueEntersAtTheFirst_data() {
    QTest::addColumn<std::optional<QString>>("value");
    QTest::newRow("none") << std::optional<QString>();
    QTest::newRow("not offered") << std::optional<QString>("other");
  }
  void noValueEntersAtTheFirst() {
    QFETCH(std::optional<QString>, value);
    SegmentsWindow w(value);
    QVERIFY(w.activate());
    w.after->setFocus();
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.segment("mine"));
    QVERIFY(!w.segment("mine")->isChecked());
  }

  // The keyboard's focus on a segment that a click then leaves: afterwards the unchosen
  // segments paint exactly as before any focus, and only the clicked one looks chosen.
  void aClickLeavesOneSegmentLookingChosen() {
    SegmentsWindow w(QStringLiteral("queue"));
    QVERIFY(w.activate());
    QTest::qWait(20);
    const QImage mineUnchosen = w.segment("mine")->grab().toImage();
    const QImage allUnchosen = w.segment("all")->grab().toImage();
    w.control->setValue(QStringLiteral("mine"));
    w.before->setFocus();
    w.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.segment("mine"));
    QTest::mouseClick(w.segment("queue"), Qt::LeftButton);
    QCOMPARE(w.chosen, QStringList{"queue"});
    QCOMPARE(QApplication::focusWidget(), w.segment("queue"));
    QCOMPARE(w.segment("mine")->grab().toImage(), mineUnchosen);
    QCOMPARE(w.segment("all")->grab().toImage(), allUnchosen);
    int lookChosen = 0;
    const QColor tint = w.window.palette().color(QPalette::Highlight);
    for (const char* value : {"mine", "queue", "all"}) {
      const QImage image = w.segment(value)->grab().toImage();
      if (distance(image.pixelColor(8, image.height() / 4), tint) < 24) ++lookChosen;
    }
    QCOMPARE(lookChosen, 1);
  }

  // A focused segment keeps its own look inside an outline: in the tint on an unchosen segment,
  // in the label's colour on the chosen one. Screenshots in light and dark palettes.
  void focusIsAFrame_data() { paletteRows(QStringLiteral("segments-focus")); }
  void focusIsAFrame() {
    QFETCH(QPalette, palette);
    QFETCH(QString, name);
    SegmentsWindow w(QStringLiteral("mine"), palette);
    QVERIFY(w.activate());
    QTest::qWait(20);
    QVERIFY(!varnel::testing::saveScreenshot(&w.window, name + "-unfocused").isEmpty());
    const QImage mine = w.segment("mine")->grab().toImage();
    const QImage queue = w.segment("queue")->grab().toImage();
    const QColor tint = palette.color(QPalette::Highlight);
    const QColor ink = palette.color(QPalette::HighlightedText);

    w.before->setFocus();
    w.key(Qt::Key_Tab);
    QVERIFY(!varnel::testing::saveScreenshot(&w.window, name + "-chosen").isEmpty());
    const QImage mineFocused = w.segment("mine")->grab().toImage();
    const int middle = mine.height() / 2;
    QCOMPARE(mineFocused.pixelColor(8, 8), mine.pixelColor(8, 8));
    QVERIFY(distance(mineFocused.pixelColor(3, middle), ink) < 40);

    w.key(Qt::Key_Right);
    QVERIFY(!varnel::testing::saveScreenshot(&w.window, name).isEmpty());
    const QImage queueFocused = w.segment("queue")->grab().toImage();
    QCOMPARE(w.segment("mine")->grab().toImage(), mine);
    QCOMPARE(queueFocused.pixelColor(8, 8), queue.pixelColor(8, 8));
    QVERIFY2(distance(queueFocused.pixelColor(3, middle), tint) < 40,
             qPrintable(queueFocused.pixelColor(3, middle).name() + " vs " + tint.name()));
    QVERIFY(distance(queue.pixelColor(3, middle), tint) > 60);
  }
};

QTEST_MAIN(SegmentedControlTest)
#include "tst_segmented_control.moc"
