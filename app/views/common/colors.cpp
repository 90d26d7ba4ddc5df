/*
 * Supplies the views' colours, fixed or taken from a palette, and turns a theme's text into a
 * tint. tintFor() hands the text to colorFromHex() and falls back to brandColor() when there is
 * none or it does not parse. Callers of tintFor() therefore need no error path.
 */
#include "views/common/colors.h"

#include <QString>
#include <QWidget>

namespace varnel::app::views {

namespace colors {
QColor green() {
  return QColor(0x34, 0xC7, 0x59);
}
QColor orange() {
  return QColor(0xFF, 0x95, 0x00);
}
QColor red() {
  return QColor(0xFF, 0x3B, 0x30);
}
QColor gray() {
  return QColor(0x8E, 0x8E, 0x93);
}
QColor secondary(const QPalette& palette) {
  // Reads the Active group, so the text keeps its colour when its window turns inactive.
  QColor color = palette.color(QPalette::Active, QPalette::WindowText);
  // Set, not multiplied: applying setSecondaryText() twice to a widget does not fade it further.
  color.setAlphaF(0.55f);
  return color;
}
}  // namespace colors

void setSecondaryText(QWidget* widget) {
  QPalette palette = widget->palette();
  const QColor color = colors::secondary(palette);
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

QColor brandColor() {
  return QColor(108, 92, 231);
}

namespace {

bool isSpaceKind(char32_t c) {
  return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

int hexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
  return -1;
}

}  // namespace

// Parsed by hand: Qt's number parsing accepts "0x" prefixes, surrounding blanks and a trailing
// line break, and refuses a negative zero.
std::optional<QColor> colorFromHex(QStringView text) {
  // Whole code points, so a character outside the basic plane counts once towards the six.
  const QList<uint> all = text.toUcs4();
  qsizetype begin = 0;
  qsizetype end = all.size();
  while (begin < end && isSpaceKind(all[begin])) ++begin;
  while (end > begin && isSpaceKind(all[end - 1])) --end;
  QList<char32_t> chars;
  for (qsizetype i = begin; i < end; ++i) {
    // Only the ends were trimmed, so a blank behind a leading '#' stays and makes "# 6C5CE7" seven
    // characters, which is refused.
    if (all[i] != U'#') chars.append(all[i]);
  }
  if (chars.size() != 6) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  // The sign takes one of the six places: "+12345" reads as 0x012345, which is (1, 35, 69).
  if (chars[0] == U'+' || chars[0] == U'-') {
    negative = chars[0] == U'-';
    i = 1;
  }
  uint32_t value = 0;
  for (; i < chars.size(); ++i) {
    const int digit = hexDigit(chars[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + uint32_t(digit);
  }
  // "-00000" gives black, "-00001" gives none.
  if (negative && value != 0) return std::nullopt;
  return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor tintFor(const std::optional<QString>& themeHex) {
  if (themeHex) {
    if (auto color = colorFromHex(*themeHex)) return *color;
  }
  return brandColor();
}

}  // namespace varnel::app::views
