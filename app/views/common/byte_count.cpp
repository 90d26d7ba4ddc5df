// Byte count formatting.
#include "views/common/byte_count.h"

#include <array>

namespace varnel::app::views {

QString byteCountText(uint64_t bytes) {
  if (bytes < 1000) {
    return QString::number(bytes) +
           (bytes == 1 ? QStringLiteral(" Byte") : QStringLiteral(" Bytes"));
  }
  static constexpr std::array<const char16_t*, 6> kUnits = {u"kB", u"MB", u"GB",
                                                            u"TB", u"PB", u"EB"};
  // The unit's size in tenths: 1000^unit / 10.
  uint64_t tenth = 100;
  size_t unit = 0;
  // Stops at the last unit, so kUnits[unit] stays in range.
  while (unit + 1 < kUnits.size() && bytes / 1000 >= tenth * 10) {
    tenth *= 1000;
    ++unit;
  }
  // Rounding by the remainder avoids adding to bytes, which could overflow near the maximum. 1250
  // is 12 tenths and 50 left over, so 13: "1,3 kB".
  uint64_t tenths = bytes / tenth + ((bytes % tenth) * 2 >= tenth ? 1 : 0);
  // 999950 rounds to 10000 tenths of a kB; counted again in MB it gives 10 tenths, "1,0 MB".
  if (tenths >= 10000 && unit + 1 < kUnits.size()) {
    tenth *= 1000;
    ++unit;
    tenths = bytes / tenth + ((bytes % tenth) * 2 >= tenth ? 1 : 0);
  }
  return QString::number(tenths / 10) + u',' + QString::number(tenths % 10) + u' ' +
         QString::fromUtf16(kUnits[unit]);
}

}  // namespace varnel::app::views
