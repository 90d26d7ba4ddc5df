// Images of data: URLs: raster formats only, each read by its own reader, within bounds.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include "views/kb/html_data_image.h"

using namespace varnel::app::views;

namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) qFatal("cannot write %s", format);
  return bytes;
}

QImage filled(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  return image;
}

QUrl dataUrl(const QByteArray& type, const QByteArray& payload) {
  return QUrl(QString::fromLatin1("data:" + type + ";base64," + payload.toBase64()));
}

// Qt writes neither GIF nor (without its plugin) WebP: 2×3 red pictures made elsewhere.
const QByteArray kGif =
    QByteArray::fromBase64("R0lGODlhAgADAPAAAP8AAAAAACH5BAAAAAAALAAAAAACAAMAAAIChF8AOw==");
const QByteArray kWebp = QByteArray::fromBase64(
    "UklGRjwAAABXRUJQVlA4IDAAAADQAQCdASoCAAMAAgA0JaACdLoB+AADsAD+8MQL/yC5YXXI1/8gP+QH/ID/+PIAAAA=");
const QByteArray kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='3'>"
    "<rect width='2' height='3' fill='red'/></svg>";

}  // namespace

class DataImageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void decodes_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QSize>("size");  // invalid: the placeholder's null image
    const QSize none;
    const QImage small = filled(2, 3);
    const QByteArray png = encoded(small, "PNG");
    QTest::newRow("png") << dataUrl("image/png", png) << QSize(2, 3);
    QTest::newRow("jpeg") << dataUrl("image/jpeg", encoded(small, "JPEG")) << QSize(2, 3);
    QTest::newRow("gif") << dataUrl("image/gif", kGif) << QSize(2, 3);
    QTest::newRow("bmp") << dataUrl("image/bmp", encoded(small, "BMP")) << QSize(2, 3);
    QTest::newRow("media type in capitals, with a parameter")
        << QUrl("data:IMAGE/PNG;charset=x;BASE64," + QString::fromLatin1(png.toBase64()))
        << QSize(2, 3);
    QTest::newRow("base64 with line breaks")
        << QUrl("data:image/png;base64," + QString::fromLatin1(png.toBase64()).insert(8, "%0A  "))
        << QSize(2, 3);
    QTest::newRow("percent-encoded")
        << QUrl(QString::fromLatin1("data:image/png," + png.toPercentEncoding())) << QSize(2, 3);

    // Only the declared format's reader, never a guess from the content.
    QTest::newRow("png declared as jpeg") << dataUrl("image/jpeg", png) << none;
    QTest::newRow("svg declared as png") << dataUrl("image/png", kSvg) << none;
    QTest::newRow("xpm declared as gif") << dataUrl("image/gif", encoded(small, "XPM")) << none;
    QTest::newRow("svg") << dataUrl("image/svg+xml", kSvg) << none;
    QTest::newRow("svg as plain text")
        << QUrl(QString::fromLatin1("data:image/svg+xml," + kSvg.toPercentEncoding())) << none;
    QTest::newRow("xpm") << dataUrl("image/x-xpixmap", encoded(small, "XPM")) << none;
    QTest::newRow("ico") << dataUrl("image/x-icon", encoded(small, "BMP")) << none;
    QTest::newRow("no media type") << dataUrl("", png) << none;

    QTest::newRow("malformed base64") << QUrl("data:image/png;base64,iVBO@@==") << none;
    QTest::newRow("no comma") << QUrl("data:image/png;base64") << none;
    QTest::newRow("truncated png") << dataUrl("image/png", png.left(png.size() / 2)) << none;
    QTest::newRow("widest side") << dataUrl("image/png",
                                            encoded(filled(kMaxDataImageSide, 1), "PNG"))
                                 << QSize(kMaxDataImageSide, 1);
    QTest::newRow("side over the bound")
        << dataUrl("image/png", encoded(filled(kMaxDataImageSide + 1, 1), "PNG")) << none;
    QImage many(4097, 4096, QImage::Format_Mono);  // one bit a pixel: small to write
    many.fill(0);
    QTest::newRow("pixels over the bound") << dataUrl("image/png", encoded(many, "PNG")) << none;
    QTest::newRow("payload over the bound")
        << dataUrl("image/png", png + QByteArray(kMaxDataImageBytes, '\0')) << none;
    QTest::newRow("another scheme") << QUrl("file:///etc/passwd") << none;
  }
  void decodes() {
    QFETCH(QUrl, url);
    QFETCH(QSize, size);
    const QImage image = decodeDataImage(url);
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid()) {
      QCOMPARE(image.size(), size);
      const QColor pixel = image.pixelColor(0, 0);  // red, give or take JPEG's loss
      QVERIFY(pixel.red() > 240 && pixel.green() < 16 && pixel.blue() < 16);
    }
  }

  // WebP is read only where Qt has its reader; never by another.
  void webp() {
    const QImage image = decodeDataImage(dataUrl("image/webp", kWebp));
    if (!QImageReader::supportedImageFormats().contains("webp")) {
      QVERIFY(image.isNull());
      QSKIP("no WebP reader installed");
    }
    QCOMPARE(image.size(), QSize(2, 3));
    QVERIFY(decodeDataImage(dataUrl("image/webp", encoded(filled(2, 3), "PNG"))).isNull());
  }

  void parsesTheUrl() {
    const auto plain = parseDataUrl(QUrl("data:,Hallo%20Welt"));
    QVERIFY(plain);
    QCOMPARE(plain->mediaType, QByteArray());
    QCOMPARE(plain->payload, QByteArray("Hallo Welt"));
    const auto typed = parseDataUrl(QUrl("data:Text/HTML ;charset=utf-8;base64,SGk="));
    QVERIFY(typed);
    QCOMPARE(typed->mediaType, QByteArray("text/html"));
    QCOMPARE(typed->payload, QByteArray("Hi"));
    QVERIFY(!parseDataUrl(QUrl("https://example.com/,x")));
  }
};

QTEST_GUILESS_MAIN(DataImageTest)
#include "tst_kb_data_image.moc"
