#include "views/kb/html_data_image.h"

#include <QBuffer>
#include <QImageReader>

namespace varnel::app::views {
namespace {

bool isAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

std::optional<DataUrl> parseDataUrl(const QUrl& url) {
  if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return std::nullopt;
  // The encoded form keeps the payload's bytes as they were written (percent escapes included).
  const QByteArray encoded = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveFragment);
  const qsizetype comma = encoded.indexOf(',');
  if (comma < 0) return std::nullopt;
  const QByteArray header = QByteArray::fromPercentEncoding(encoded.left(comma));
  // A cheap early bound: neither form needs 4 characters per payload byte.
  if (encoded.size() - comma - 1 > 4 * kMaxDataImageBytes) return std::nullopt;
  const QByteArray data = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));

  DataUrl out;
  bool base64 = false;
  const QList<QByteArray> parts = header.split(';');
  out.mediaType = parts.first().trimmed().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (parts.at(i).trimmed().toLower() == "base64") base64 = true;
  }
  if (base64) {
    QByteArray text;
    text.reserve(data.size());
    for (const char c : data) {
      if (!isAsciiBlank(c)) text.append(c);
    }
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    out.payload = std::move(*decoded);
  } else {
    out.payload = data;
  }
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

QImage decodeDataImage(const QUrl& url) {
  const std::optional<DataUrl> data = parseDataUrl(url);
  if (!data) return {};
  const std::optional<QByteArray> format = rasterFormatFor(data->mediaType);
  if (!format) return {};

  QBuffer buffer;
  buffer.setData(data->payload);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, *format);
  // Only that format's reader: without this, a mismatch would be handed to every plugin.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead()) return {};
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxDataImageSide || size.height() > kMaxDataImageSide ||
      qint64(size.width()) * size.height() > kMaxDataImagePixels) {
    return {};
  }
  QImage image;
  if (!reader.read(&image)) return {};
  // The header may have promised less than the frame holds.
  if (image.width() > kMaxDataImageSide || image.height() > kMaxDataImageSide) return {};
  return image;
}

}  // namespace varnel::app::views
