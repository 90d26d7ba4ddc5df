// Images embedded in article HTML as data: URLs, decoded here instead of by Qt's image plugins.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <optional>

namespace varnel::app::views {

// Bounds of one embedded image: its decoded bytes, each side and its pixel count.
inline constexpr qsizetype kMaxDataImageBytes = 8 * 1024 * 1024;
inline constexpr int kMaxDataImageSide = 8192;
inline constexpr qint64 kMaxDataImagePixels = qint64(4096) * 4096;

// A data: URL taken apart: the media type (lower-cased, without parameters; empty when none
// is given) and the decoded payload.
struct DataUrl {
  QByteArray mediaType;
  QByteArray payload;
};

// Reads "data:[<type>][;<param>…][;base64],<data>": base64 strictly (ASCII blanks and line
// breaks ignored), anything else percent-decoded. None for another scheme, a missing comma,
// malformed base64 or a payload over kMaxDataImageBytes. Pure; any thread.
std::optional<DataUrl> parseDataUrl(const QUrl& url);

// The Qt image format read for a media type: png, jpeg, gif, webp or bmp; none for every other
// type (SVG and any format that can name other files among them). Pure.
std::optional<QByteArray> rasterFormatFor(const QByteArray& mediaType);

// The image of a data: URL, read only by the reader of the format its media type declares (no
// guessing from the content), within the bounds above; a null image otherwise. Never opens a
// file. Any thread.
QImage decodeDataImage(const QUrl& url);

}  // namespace varnel::app::views
