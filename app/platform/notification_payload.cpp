/*
 * Converts a session id and server host to and from the loosely typed payload map of a
 * notification, and builds its identifier and the device-token text. Both extract functions try
 * the top level first and, when the value there is absent or unusable, call themselves on the
 * nested "aps" map. They run independently of each other, so id and host may come from different
 * levels. Nothing here keeps state.
 */
#include "platform/notification_payload.h"

#include <cmath>
#include <limits>

namespace varnel::app::platform {
namespace {

// Other types, bool included, give no id, so true is not read as session 1.
std::optional<qint64> fromNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
      return value.toLongLong();
    case QMetaType::ULongLong: {
      const qulonglong number = value.toULongLong();
      // Checked before the cast, which would turn 2^63 into a negative id.
      if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return static_cast<qint64>(number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      // Only whole numbers that a 64-bit integer holds exactly (2^63 itself does not fit).
      const double number = value.toDouble();
      if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
      // -2^63 passes, being exact in both types; the range must hold before the cast, which is
      // undefined outside it.
      if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) return std::nullopt;
      return static_cast<qint64>(number);
    }
    default:
      return std::nullopt;
  }
}

std::optional<qint64> fromText(const QString& text) {
  qsizetype digitsFrom = 0;
  if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) digitsFrom = 1;
  if (digitsFrom == text.size()) return std::nullopt;
  for (qsizetype i = digitsFrom; i < text.size(); ++i) {
    // toLongLong alone would also accept surrounding spaces, so " 42" is refused here.
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 number = text.toLongLong(&ok, 10);  // fails on overflow
  if (!ok) return std::nullopt;
  return number;
}

std::optional<QVariantMap> apsOf(const QVariantMap& payload) {
  const auto it = payload.constFind(QLatin1String(kApsKey));
  if (it == payload.constEnd() || it->typeId() != QMetaType::QVariantMap) return std::nullopt;
  return it->toMap();
}

}  // namespace

// Host "a.example" and session 42 give "vrn-msg-a.example-42"; the host's case is kept, so
// spellings that differ in it give separate identifiers.
QString notificationIdentifier(const QString& serverHost, qint64 sessionId) {
  return QStringLiteral("vrn-msg-") + serverHost + u'-' + QString::number(sessionId);
}

QVariantMap notificationPayload(qint64 sessionId, const QString& serverHost) {
  return {{QLatin1String(kSessionIdKey), sessionId}, {QLatin1String(kServerHostKey), serverHost}};
}

std::optional<qint64> extractSessionId(const QVariantMap& payload) {
  const auto it = payload.constFind(QLatin1String(kSessionIdKey));
  if (it != payload.constEnd()) {
    if (it->typeId() == QMetaType::QString) {
      if (auto number = fromText(it->toString())) return number;
    } else if (auto number = fromNumber(*it)) {
      return number;
    }
  }
  // {"session_id": "12a", "aps": {"session_id": 7}} gets here and yields 7.
  if (auto aps = apsOf(payload)) return extractSessionId(*aps);
  return std::nullopt;
}

std::optional<QString> extractServerHost(const QVariantMap& payload) {
  const auto it = payload.constFind(QLatin1String(kServerHostKey));
  if (it != payload.constEnd() && it->typeId() == QMetaType::QString && !it->toString().isEmpty()) {
    return it->toString().toLower();
  }
  if (auto aps = apsOf(payload)) return extractServerHost(*aps);
  return std::nullopt;
}

QString deviceTokenText(const QByteArray& token) {
  return QString::fromLatin1(token.toHex());
}

}  // namespace varnel::app::platform
