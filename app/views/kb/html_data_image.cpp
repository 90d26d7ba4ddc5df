/*
 * Turns data: URLs or raw bytes into images of bounded size. decodeDataImage chains the steps:
 * parseDataUrl splits the URL, rasterFormatFor maps its media type to a format, and
 * decodeRasterImage reads the payload; an empty result from one step ends the chain with a null
 * image. When a budget is given, the decoder reserves the worst case from the header first and
 * afterwards returns the part the finished image does not occupy.
 */
#include "views/kb/html_data_image.h"

#include <QBuffer>
#include <QImageReader>

namespace varnel::app::views {
namespace {

bool isAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The area limit is tighter than the two side limits together: 8192 × 2048 just fits, 8192 × 8192
// does not. The product is taken in 64 bits.
bool withinBounds(const QSize& size) {
  return size.isValid() && !size.isEmpty() && size.width() <= kMaxDataImageSide &&
         size.height() <= kMaxDataImageSide &&
         qint64(size.width()) * size.height() <= kMaxDataImagePixels;
}

// The logical screen of a GIF: two little-endian 16-bit numbers after the signature.
std::optional<QSize> gifScreenSize(const QByteArray& bytes) {
  // Six bytes of signature plus four of size.
  if (bytes.size() < 10) return std::nullopt;
  // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
  // signed.
  const auto byte = [&](int i) { return int(static_cast<unsigned char>(bytes.at(i))); };
  // The low byte comes first: 0x40 0x01 reads as 0x0140, a width of 320.
  return QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
}

}  // namespace

bool ImageByteBudget::reserve(qint64 bytes) {
  qint64 spent = spent_.load();
  do {
    // Comparing with what is left avoids a sum that could overflow. A failed exchange reloads
    // `spent`, so the check runs again on the current value.
    if (bytes > limit_ - spent) return false;
  } while (!spent_.compare_exchange_weak(spent, spent + bytes));
  return true;
}

std::optional<DataUrl> parseDataUrl(const QUrl& url) {
  if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return std::nullopt;
  // The encoded form keeps the payload's bytes as they were written (percent escapes included).
  const QByteArray encoded = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveFragment);
  // Searched before percent-decoding, so an escaped comma (%2C) in the header does not count as
  // the separator.
  const qsizetype comma = encoded.indexOf(',');
  if (comma < 0) return std::nullopt;
  const QByteArray header = QByteArray::fromPercentEncoding(encoded.left(comma));
  // A cheap early bound: neither form needs 4 characters per payload byte.
  if (encoded.size() - comma - 1 > 4 * kMaxDataImageBytes) return std::nullopt;
  const QByteArray data = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));

  DataUrl out;
  bool base64 = false;
  const QList<QByteArray> parts = header.split(';');
  // Splitting an empty header still gives one empty part, so first() is valid for "data:,abc".
  out.mediaType = parts.first().trimmed().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (parts.at(i).trimmed().toLower() == "base64") base64 = true;
  }
  if (base64) {
    QByteArray text;
    text.reserve(data.size());
    // The strict decoder below stops at characters outside its alphabet, so blanks have to go
    // first.
    for (const char c : data) {
      if (!isAsciiBlank(c)) text.append(c);
    }
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    out.payload = std::move(*decoded);
  } else {
    out.payload = data;
  }
  // The early bound is loose: 20 MiB of plain data passes it and is refused only here.
  if (out.payload.size() > kMaxDataImageBytes) return std::nullopt;
  return out;
}

std::optional<QByteArray> rasterFormatFor(const QByteArray& mediaType) {
  if (mediaType == "image/png") return QByteArrayLiteral("png");
  if (mediaType == "image/jpeg" || mediaType == "image/jpg" || mediaType == "image/pjpeg")
    return QByteArrayLiteral("jpeg");
  if (mediaType == "image/gif") return QByteArrayLiteral("gif");
  if (mediaType == "image/webp") return QByteArrayLiteral("webp");
  if (mediaType == "image/bmp" || mediaType == "image/x-ms-bmp") return QByteArrayLiteral("bmp");
  return std::nullopt;
}

std::optional<QByteArray> rasterFormatOf(const QByteArray& bytes) {
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QByteArrayLiteral("png");
  if (bytes.startsWith("\xff\xd8\xff")) return QByteArrayLiteral("jpeg");
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return QByteArrayLiteral("gif");
  // RIFF is a container that other formats such as WAV share, so the form type at bytes 8 to 11
  // must match too.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
    return QByteArrayLiteral("webp");
  if (bytes.startsWith("BM")) return QByteArrayLiteral("bmp");
  return std::nullopt;
}

QImage decodeRasterImage(const QByteArray& bytes, const QByteArray& format,
                         ImageByteBudget* budget) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, format);
  // Only that format's reader: without this, a mismatch would be handed to every plugin.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead()) return {};
  // Comes from the header, before pixels are decoded. A reader that cannot tell gives an invalid
  // size, which withinBounds refuses.
  QSize size = reader.size();
  if (format == "gif") {
    // The reader reports the first frame; the decoder allocates the logical screen.
    const std::optional<QSize> screen = gifScreenSize(bytes);
    if (!screen) return {};
    // A 10 × 10 frame on a 4000 × 3000 screen counts as 4000 × 3000.
    size = size.expandedTo(*screen);
  }
  if (!withinBounds(size)) return {};
  // Four bytes per pixel, as in both 32-bit formats used below: 100 × 50 reserves 20000 bytes.
  const qint64 share = qint64(size.width()) * size.height() * 4;
  if (budget && !budget->reserve(share)) return {};
  QImage image;
  const bool read = reader.read(&image);
  if (read) {
    // Converted before the size check, so sizeInBytes measures the form that is returned.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
  }
  // The header may have promised less than the image holds.
  if (!read || !withinBounds(image.size()) || image.sizeInBytes() > share) {
    // No image is kept, so the whole share goes back.
    if (budget) budget->release(share);
    return {};
  }
  // Never negative, since larger images were refused above. The returned image's own bytes stay
  // reserved.
  if (budget) budget->release(share - image.sizeInBytes());
  return image;
}

QImage decodeDataImage(const QUrl& url, ImageByteBudget* budget) {
  const std::optional<DataUrl> data = parseDataUrl(url);
  if (!data) return {};
  const std::optional<QByteArray> format = rasterFormatFor(data->mediaType);
  if (!format) return {};
  return decodeRasterImage(data->payload, *format, budget);
}

}  // namespace varnel::app::views
