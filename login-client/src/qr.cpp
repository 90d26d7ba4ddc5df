#include "varnel/login/qr.h"

#include <qrcodegen/qrcodegen.hpp>
#include <string>

namespace varnel::login::qr {

std::optional<QrMatrix> qr_matrix(std::string_view text) {
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  try {
    // makeSegments reads a C string; a text with an inner NUL is encoded as bytes as a whole.
    std::vector<QrSegment> segments;
    if (text.find('\0') == std::string_view::npos) {
      segments = QrSegment::makeSegments(std::string(text).c_str());
    } else {
      segments.push_back(QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
    }
    // Exactly level M: no boost of the error-correction level.
    const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION,
                                               QrCode::MAX_VERSION, -1, false);
    const int size = code.getSize();
    QrMatrix matrix;
    matrix.size = static_cast<std::uint32_t>(size);
    matrix.dark.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) matrix.dark.push_back(code.getModule(x, y));
    }
    return matrix;
  } catch (const std::length_error&) {  // qrcodegen::data_too_long and over-long segments
    return std::nullopt;
  }
}

}  // namespace varnel::login::qr
