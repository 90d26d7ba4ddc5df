// Pictures of article HTML: raster formats only, each read by its own reader, within bounds per
// picture (as declared and as decoded) and per page.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include "views/kb/html_data_image.h"

using namespace varnel::app::views;

namespace {

// Writes the picture with Qt's own encoder. A failure aborts the whole run, since an empty array
// would make the rows that expect a refusal pass for the wrong reason.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) qFatal("cannot write %s", format);
  return bytes;
}

// RGB32 takes four bytes a pixel, which the budget test below relies on for its numbers.
QImage filled(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  return image;
}

// An empty `type` gives "data:;base64,...", a URL that is well formed but names no media type.
QUrl dataUrl(const QByteArray& type, const QByteArray& payload) {
  return QUrl(QString::fromLatin1("data:" + type + ";base64," + payload.toBase64()));
}

// `gif` with another logical screen (the frames stay as they are).
QByteArray withScreen(QByteArray gif, int width, int height) {
  // After the six bytes of its signature a GIF stores the screen's width and height, 16 bits each,
  // low byte first: 4097 is 0x1001 and becomes 0x01, 0x10. `gif` is a copy, so kGif stays intact.
  gif[6] = char(width & 0xff);
  gif[7] = char(width >> 8);
  gif[8] = char(height & 0xff);
  gif[9] = char(height >> 8);
  return gif;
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
    // A default QSize is -1 x -1 and thus invalid, which decodes() reads as "must be refused".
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
    // Puts an encoded line feed and two spaces after the eighth character; white space inside
    // base64 must be skipped and not counted as malformed.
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
    // The header still declares 2 x 3, but the pixel data breaks off: a picture that decodes only
    // in part counts as a failure.
    QTest::newRow("truncated png") << dataUrl("image/png", png.left(png.size() / 2)) << none;
    // Exactly at the bound is still allowed; the next row is one pixel wider and is refused.
    QTest::newRow("widest side") << dataUrl("image/png",
                                            encoded(filled(kMaxDataImageSide, 1), "PNG"))
                                 << QSize(kMaxDataImageSide, 1);
    QTest::newRow("side over the bound")
        << dataUrl("image/png", encoded(filled(kMaxDataImageSide + 1, 1), "PNG")) << none;
    // 4097 * 4096 is 16781312 pixels, 4096 more than a square of 4096.
    QImage many(4097, 4096, QImage::Format_Mono);  // one bit a pixel: small to write
    many.fill(0);
    QTest::newRow("pixels over the bound") << dataUrl("image/png", encoded(many, "PNG")) << none;
    // The zeros follow a complete PNG that decodes by itself, so it is the size of the payload
    // that gets it refused.
    QTest::newRow("payload over the bound")
        << dataUrl("image/png", png + QByteArray(kMaxDataImageBytes, '\0')) << none;
    QTest::newRow("another scheme") << QUrl("file:///etc/passwd") << none;

    // A GIF's decoder allocates its logical screen, whatever its frames say.
    const QByteArray kBomb =
        QByteArray::fromBase64("R0lGODlhRBZEFoAAAAAAAP///ywAAAAAAQABAAACAkQBADs=");
    // 5700 * 5700 is 32490000 pixels for a frame of one, so checking the frame's size would let it
    // through.
    QTest::newRow("gif screen of 5700 x 5700, frame 1 x 1") << dataUrl("image/gif", kBomb) << none;
    QTest::newRow("gif screen over the pixel bound")
        << dataUrl("image/gif", withScreen(kGif, 4097, 4096)) << none;
    QTest::newRow("gif screen over the side bound")
        << dataUrl("image/gif", withScreen(kGif, kMaxDataImageSide + 1, 3)) << none;
    // The result has the size of the screen and not that of the 2 x 3 frame, so the bounds have to
    // be checked against the screen.
    QTest::newRow("gif screen larger than its frame, within bounds")
        << dataUrl("image/gif", withScreen(kGif, 40, 30)) << QSize(40, 30);
  }
  void decodes() {
    QFETCH(QUrl, url);
    QFETCH(QSize, size);
    const QImage image = decodeDataImage(url);
    // Refusal shows as a null image and in no other way; the size and the colour are compared only
    // for pictures that should decode.
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid()) {
      QCOMPARE(image.size(), size);
      const QColor pixel = image.pixelColor(0, 0);  // red, give or take JPEG's loss
      QVERIFY(pixel.red() > 240 && pixel.green() < 16 && pixel.blue() < 16);
    }
  }

  // WebP needs Qt's image formats plugin (scripts/install-deps installs it); never another reader.
  void webp() {
    // Checked first, so that a missing plugin is named as the cause; otherwise the next line would
    // just report an empty size.
    QVERIFY2(QImageReader::supportedImageFormats().contains("webp"),
             "no WebP reader: install qt6-image-formats-plugins");
    QCOMPARE(decodeDataImage(dataUrl("image/webp", kWebp)).size(), QSize(2, 3));
    // The plugin's presence must not loosen the rule: PNG bytes declared as WebP are refused
    // although Qt could read them.
    QVERIFY(decodeDataImage(dataUrl("image/webp", encoded(filled(2, 3), "PNG"))).isNull());
  }

  // Fetched bytes are told by their signature, among the raster formats only.
  void signatures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");  // empty: none
    const QImage small = filled(2, 3);
    QTest::newRow("png") << encoded(small, "PNG") << QByteArray("png");
    QTest::newRow("jpeg") << encoded(small, "JPEG") << QByteArray("jpeg");
    QTest::newRow("gif") << kGif << QByteArray("gif");
    QTest::newRow("webp") << kWebp << QByteArray("webp");
    QTest::newRow("bmp") << encoded(small, "BMP") << QByteArray("bmp");
    QTest::newRow("svg") << kSvg << QByteArray();
    QTest::newRow("xpm") << encoded(small, "XPM") << QByteArray();
    QTest::newRow("html") << QByteArray("<html>404</html>") << QByteArray();
    // The length is given because the zero bytes would otherwise end the literal after "RIFF".
    // That container also holds sound, so its first four bytes alone do not make a WebP.
    QTest::newRow("riff without webp") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
  }
  void signatures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QCOMPARE(rasterFormatOf(bytes).value_or(QByteArray()), format);
    // The format found must also be one that decodeRasterImage() accepts under the same name.
    if (!format.isEmpty()) QCOMPARE(decodeRasterImage(bytes, format).size(), QSize(2, 3));
  }

  // A page's pictures share one budget: each takes its share before it decodes and keeps only
  // what it holds; a picture that fails takes nothing.
  void theBudgetIsShared() {
    const QByteArray png = encoded(filled(100, 100), "PNG");  // 40000 bytes decoded
    // Room for two pictures of 40000 bytes and 20000 to spare; a third would need 120000.
    ImageByteBudget budget(100000);
    QVERIFY(!decodeRasterImage(png, "png", &budget).isNull());
    QVERIFY(!decodeRasterImage(png, "png", &budget).isNull());
    QCOMPARE(budget.spent(), 80000);
    QVERIFY(decodeRasterImage(png, "png", &budget).isNull());
    QVERIFY(decodeRasterImage(png.left(png.size() / 2), "png", &budget).isNull());
    QCOMPARE(budget.spent(), 80000);
    // 100 * 50 * 4 is 20000 bytes, exactly what is left. It fits only if the two failures above
    // gave back whatever they had taken, and if the limit itself may be reached.
    QVERIFY(!decodeRasterImage(encoded(filled(100, 50), "PNG"), "png", &budget).isNull());
    QCOMPARE(budget.spent(), 100000);
  }

  void parsesTheUrl() {
    // The shortest form, with neither media type nor base64: the type stays empty, with no default
    // filled in, and the payload is percent-decoded.
    const auto plain = parseDataUrl(QUrl("data:,Hallo%20Welt"));
    QVERIFY(plain);
    QCOMPARE(plain->mediaType, QByteArray());
    QCOMPARE(plain->payload, QByteArray("Hallo Welt"));
    // The type is lowered and the space before the semicolon dropped, and "base64" is recognised
    // after another parameter.
    const auto typed = parseDataUrl(QUrl("data:Text/HTML ;charset=utf-8;base64,SGk="));
    QVERIFY(typed);
    QCOMPARE(typed->mediaType, QByteArray("text/html"));
    QCOMPARE(typed->payload, QByteArray("Hi"));
    // It has a comma like a data URL, so only the scheme can tell it apart.
    QVERIFY(!parseDataUrl(QUrl("https://example.com/,x")));
  }
};

// Runs without a GUI application, so the decoding may use QImage but nothing that needs one, such
// as QPixmap.
QTEST_GUILESS_MAIN(DataImageTest)
#include "tst_kb_data_image.moc"
