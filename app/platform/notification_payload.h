// The values a notification carries: its identifier, the click payload's session id and server
// host, and the text form of a device token.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace varnel::app::platform {

// Payload keys, at the top level of a notification's payload or inside its "aps" map.
inline constexpr char kSessionIdKey[] = "session_id";
inline constexpr char kServerHostKey[] = "server_host";
inline constexpr char kApsKey[] = "aps";

// "vrn-msg-" + server host + "-" + session id in decimal: one identifier per session and server,
// so a newer notification of that session takes the place of the older one.
QString notificationIdentifier(const QString& serverHost, qint64 sessionId);

// The payload a local notification carries and a click hands back.
QVariantMap notificationPayload(qint64 sessionId, const QString& serverHost);

// "session_id" as a signed 64-bit integer: a whole number, or a text of an optional sign and
// decimal digits only that fits. Otherwise the same lookup inside "aps", when that is a map.
std::optional<qint64> extractSessionId(const QVariantMap& payload);

// "server_host" lower-cased when it is a non-empty text, otherwise the same lookup inside "aps".
std::optional<QString> extractServerHost(const QVariantMap& payload);

// Two lower-case hexadecimal digits per byte, in byte order, without separators.
QString deviceTokenText(const QByteArray& token);

}  // namespace varnel::app::platform
