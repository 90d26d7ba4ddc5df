// The bubble text in blocks makes the same lines and pixels as one layout of the whole text.
// (Not for text in a fallback font, such as emoji: one layout of a long text splits its runs
// for shaping every few thousand characters, which moves the end of a line there.)
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include "views/common/text_layout.h"
#include "views/conversation/bubble_layout.h"
#include "views/conversation/bubble_text.h"

using namespace varnel::app::views;

namespace {

QString repeatedTo(const QString& piece, int length) {
  QString out;
  while (out.size() < length) out += piece;
  out.truncate(length);
  return out;
}

// `height` rows of the text from `top` on, as drawn by `draw(painter, origin, clip)`.
template <typename Draw>
QImage window(qreal width, int top, int height, Draw draw) {
  QImage image(int(std::min(width, 3000.0)) + 40, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  draw(painter, QPointF(0, -top), QRectF(0, 0, image.width(), height));
  return image;
}

}  // namespace

class BubbleTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameAsOneLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    const QString sentence = QStringLiteral("Guten Tag, eine Frage zu meiner Bestellung. ");
    QTest::newRow("short") << QStringLiteral("Hallo Welt") << 300.0;
    QTest::newRow("empty") << QString() << 300.0;
    QTest::newRow("line breaks, one at the end") << QStringLiteral("a\nb\n\nc\n") << 300.0;
    QTest::newRow("one long paragraph") << repeatedTo(sentence, 30000) << 300.0;
    QTest::newRow("paragraphs") << repeatedTo(sentence + sentence + "\n", 30000) << 420.0;
    QTest::newRow("only line breaks") << QString(10000, u'\n') << 300.0;
    QTest::newRow("no break opportunity") << QString(20000, u'x') << 250.0;
    QTest::newRow("a line longer than a block")
        << repeatedTo(QStringLiteral("ab "), 20000) << 200000.0;
    QTest::newRow("right to left") << repeatedTo(QStringLiteral("שלום עולם "), 12000) << 300.0;
    QTest::newRow("left to right, mostly right to left")
        << QStringLiteral("Hallo ") + repeatedTo(QStringLiteral("שלום עולם "), 12000) << 300.0;
  }
  void sameAsOneLayout() {
    QFETCH(QString, text);
    QFETCH(qreal, width);
    const QString laidOut = layoutText(text);
    QTextLayout whole(laidOut, bubble::textFont());
    const QSizeF size = wrapLayout(whole, width);
    const BubbleText blocks(laidOut, bubble::textFont(), width);
    QCOMPARE(blocks.lineCount(), whole.lineCount());
    QCOMPARE(blocks.size(), size);
    if (whole.lineCount() > 1000) QVERIFY(blocks.blockCount() > 2);

    // The same pixels at the top, across the middle and at the end.
    for (const int top : {0, int(size.height() / 2) - 150, int(size.height()) - 300}) {
      const QImage expected =
          window(width, top, 300, [&](QPainter& p, QPointF at, QRectF) { whole.draw(&p, at); });
      const QImage got = window(width, top, 300, [&](QPainter& p, QPointF at, QRectF clip) {
        blocks.draw(&p, at, clip, width);
      });
      QVERIFY2(got == expected, qPrintable(QStringLiteral("window at %1").arg(top)));
    }
  }
};

QTEST_MAIN(BubbleTextTest)
#include "tst_bubble_text.moc"
