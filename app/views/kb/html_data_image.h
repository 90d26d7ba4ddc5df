// Pictures of article HTML (data: URLs and fetched web pictures), decoded here instead of by
// Qt's image plugins: raster formats only, within bounds per picture and per page.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <atomic>
#include <optional>

namespace varnel::app::views {

// Bounds of one picture: its encoded bytes, each side and its pixel count.
inline constexpr qsizetype kMaxDataImageBytes = 8 * 1024 * 1024;
inline constexpr int kMaxDataImageSide = 8192;
inline constexpr qint64 kMaxDataImagePixels = qint64(4096) * 4096;
// Bounds of one page's pictures together: their decoded bytes and their number.
inline constexpr qint64 kPageImageBytes = qint64(64) * 1024 * 1024;
inline constexpr int kPageImages = 64;

// The decoded bytes one page's pictures may take together. Decoders take their share before
// they decode and give back what they did not use. Any thread.
class ImageByteBudget {
 public:
  explicit ImageByteBudget(qint64 limit) : limit_(limit) {}
  // Takes `bytes` when that many are left; otherwise takes nothing and says so.
  bool reserve(qint64 bytes);
  void release(qint64 bytes) { spent_ -= bytes; }
  qint64 spent() const { return spent_; }

 private:
  const qint64 limit_;
  std::atomic<qint64> spent_{0};
};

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
// The same formats told by their signature at the start of `bytes`; none for anything else.
// Pure.
std::optional<QByteArray> rasterFormatOf(const QByteArray& bytes);

// `bytes` read only by the reader of `format` (no guessing from the content), within the bounds
// above both as the header declares them (for GIF its logical screen, which the decoder
// allocates, not only the first frame) and as decoded; with a budget, its share is taken before
// the decoder allocates. A null image otherwise. The image comes in a format the screen takes
// without conversion. Never opens a file. Any thread.
QImage decodeRasterImage(const QByteArray& bytes, const QByteArray& format,
                         ImageByteBudget* budget = nullptr);

// The image of a data: URL: its payload decoded as its media type declares (decodeRasterImage).
// Any thread.
QImage decodeDataImage(const QUrl& url, ImageByteBudget* budget = nullptr);

}  // namespace varnel::app::views
