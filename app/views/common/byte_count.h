// Byte counts as the German interface shows them ("26 Bytes", "1,2 MB"), whatever the locale.
#pragma once

#include <QString>
#include <cstdint>

namespace varnel::app::views {

// Below 1000: the count and "Byte" (one) or "Bytes". From 1000 on: decimal units (kB, MB, GB,
// TB, PB, EB) with one decimal after a comma, rounded half up; a value that rounds to 1000 of a
// unit shows as 1,0 of the next. Pure.
QString byteCountText(uint64_t bytes);

}  // namespace varnel::app::views
