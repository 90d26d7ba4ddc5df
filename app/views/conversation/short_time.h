// The short local time of a message's time stamp, from the strict internet date-time form.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>
#include <optional>

namespace varnel::app::views {

// Reads exactly "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a signed "hh:mm" offset. Fractions,
// a blank in place of the "T", a missing zone and impossible dates ("2026-02-30") give none.
// Any thread.
std::optional<QDateTime> parseInternetDateTime(QStringView text);

// A time format (a locale's short one) with hours and minutes only: seconds and their fractions
// go with the separator before them ("HH:mm:ss" of the C locale gives "HH:mm"); "HH:mm" when
// hours or minutes are missing. Pure.
QString hoursAndMinutesFormat(const QString& format);

// The instant in `zone` as the locale's short time in hours and minutes ("14:05", "2:05 PM");
// none when the stamp is absent or does not parse. Any thread.
std::optional<QString> shortTime(const std::optional<QString>& createdAt,
                                 const QLocale& locale = QLocale(),
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace varnel::app::views
