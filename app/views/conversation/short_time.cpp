// Strict time-stamp reading and short-time formatting.
#include "views/conversation/short_time.h"

namespace varnel::app::views {
namespace {

// The decimal value of `count` ASCII digits at `at`, or -1.
int digits(QStringView text, qsizetype at, int count) {
  // The caller must have checked that the text is long enough, since nothing is bounds-checked
  // here.
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const QChar c = text[at + i];
    // Only ASCII digits pass; QChar::isDigit() would also accept those of other scripts.
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

}  // namespace

// Copies a format field by field and holds separators back until the next field is known. "h:mm:ss
// AP" becomes "h:mm AP": the colon before the seconds is dropped with them, and the space after
// them is kept.
QString hoursAndMinutesFormat(const QString& format) {
  // Fields of QTime formats: letters; quoted text is literal.
  QString kept;
  QString pendingSeparator;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') {
      quoted = !quoted;
      // The quotes are copied too, so literal text stays literal in the result.
      pendingSeparator += c;
      continue;
    }
    if (quoted || !c.isLetter()) {
      pendingSeparator += c;
      continue;
    }
    qsizetype end = i;
    while (end + 1 < format.size() && format[end + 1] == c) ++end;
    const QString field = format.mid(i, end - i + 1);
    i = end;
    // Seconds and their fractions go, with the separator that led to them.
    if (c == u's' || c == u'z') {
      pendingSeparator.clear();
      continue;
    }
    kept += pendingSeparator + field;
    pendingSeparator.clear();
  }
  // Literal text after the last field has no field to carry it, so it is added here.
  kept += pendingSeparator;
  const bool hours = kept.contains(u'h') || kept.contains(u'H');
  // A format left without hours or minutes could not show a time, so a fixed one replaces it.
  if (!hours || !kept.contains(u'm')) return QStringLiteral("HH:mm");
  return kept.trimmed();
}

std::optional<QDateTime> parseInternetDateTime(QStringView text) {
  // 2026-12-16T14:05:00 then Z (20 characters) or +01:00 (25 characters).
  if (text.size() != 20 && text.size() != 25) return std::nullopt;
  if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
      text[16] != u':')
    return std::nullopt;
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  // Digits alone do not make a date: 30 February or second 60 is refused here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;

  int offsetSeconds = 0;
  if (text.size() == 20) {
    if (text[19] != u'Z') return std::nullopt;
  } else {
    const QChar sign = text[19];
    if ((sign != u'+' && sign != u'-') || text[22] != u':') return std::nullopt;
    const int offHours = digits(text, 20, 2), offMinutes = digits(text, 23, 2);
    if (offHours < 0 || offMinutes < 0 || offHours > 23 || offMinutes > 59) return std::nullopt;
    // "-05:30" gives (5 * 60 + 30) * 60 * -1 = -19800 seconds.
    offsetSeconds = (offHours * 60 + offMinutes) * 60 * (sign == u'-' ? -1 : 1);
  }
  QDateTime instant(date, time, Qt::OffsetFromUTC, offsetSeconds);
  if (!instant.isValid()) return std::nullopt;
  return instant;
}

std::optional<QString> shortTime(const std::optional<QString>& createdAt, const QLocale& locale,
                                 const QTimeZone& zone) {
  if (!createdAt) return std::nullopt;
  const auto instant = parseInternetDateTime(*createdAt);
  if (!instant) return std::nullopt;
  // Converted to the zone before the date is dropped: 14:05 UTC reads 15:05 in a zone one hour
  // ahead.
  return locale.toString(instant->toTimeZone(zone).time(),
                         hoursAndMinutesFormat(locale.timeFormat(QLocale::ShortFormat)));
}

}  // namespace varnel::app::views
