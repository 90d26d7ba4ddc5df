/*
 * Turns a failed call into text for logs and for the agent. currentCallError makes a CallError
 * from the exception being handled, errorText picks its raw description, and shownErrorText builds
 * on that: for network errors it takes off the prefix, has networkFailureText look for known
 * English phrases, and puts the prefix before the German wording. Text that matches no phrase
 * passes through unchanged.
 */
#include "model/error_text.h"

#include <QRegularExpression>

namespace varnel::app::model {

namespace {

// What an error without any description of its own says.
QString genericDescription() {
  return QStringLiteral("Der Vorgang konnte nicht abgeschlossen werden.");
}

// Matched case-sensitively when taken off, and put before a German wording even if the original
// text came without it.
const QString kNetworkPrefix = QStringLiteral("Netzwerkfehler: ");

bool has(const QString& text, const char* piece) {
  return text.contains(QLatin1String(piece), Qt::CaseInsensitive);
}

// "host (Port 443)" from the client's "Failed to connect to HOST port N"; empty without it.
QString connectTarget(const QString& technical) {
  // Built once, on the first call. "Failed to connect to shop port 8443" becomes "shop (Port
  // 8443)".
  static const QRegularExpression target(QStringLiteral("Failed to connect to (\\S+) port (\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption);
  const auto match = target.match(technical);
  if (!match.hasMatch()) return {};
  return match.captured(1) + QStringLiteral(" (Port ") + match.captured(2) + u')';
}

}  // namespace

QString errorText(const CallError& error) {
  if (const auto* api = std::get_if<bindings::FfiApiError>(&error)) return api->detail();
  if (const auto* binding = std::get_if<bindings::BindingError>(&error))
    return binding->description();
  // std::get relies on the two checks above having ruled out the other alternatives; a further
  // type added to CallError needs its own branch before this line, or std::get throws. Only this
  // branch replaces an empty description.
  const QString& description = std::get<OtherError>(error).description;
  return description.isEmpty() ? genericDescription() : description;
}

QString notSignedInText() {
  return QStringLiteral("Das Konto ist nicht angemeldet.");
}

// Checked in this order: a reset or a time-out can also name the host it talked to.
std::optional<QString> networkFailureText(const QString& technical) {
  if (has(technical, "Could not resolve host") || has(technical, "Couldn't resolve host")) {
    static const QRegularExpression host(QStringLiteral("resolve host:?\\s*(\\S+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Without a match captured(1) is empty, so a text that ends at "resolve host" gets the wording
    // without a name.
    const QString name = host.match(technical).captured(1);
    return name.isEmpty() ? QStringLiteral("Der Servername wurde nicht gefunden.")
                          : QStringLiteral("Der Servername „") + name +
                                QStringLiteral("“ wurde nicht gefunden.");
  }
  if (has(technical, "Connection reset") || has(technical, "Broken pipe")) {
    return QStringLiteral("Die Verbindung wurde vom Server unterbrochen.");
  }
  if (has(technical, "timed out") || has(technical, "Timeout was reached") ||
      has(technical, "connection timeout")) {
    return QStringLiteral("Zeitüberschreitung – der Server hat nicht rechtzeitig geantwortet.");
  }
  if (has(technical, "Connection refused") || has(technical, "Couldn't connect to server")) {
    const QString target = connectTarget(technical);
    return target.isEmpty() ? QStringLiteral(
                                  "Die Verbindung wurde abgelehnt – der Server ist "
                                  "nicht erreichbar.")
                            : QStringLiteral("Die Verbindung zu ") + target +
                                  QStringLiteral(
                                      " wurde abgelehnt – der Server ist nicht "
                                      "erreichbar.");
  }
  // Must stay ahead of the handshake phrases: OpenSSL reports a bad certificate as "SSL
  // routines::certificate verify failed", which would otherwise get the general TLS wording.
  if (has(technical, "SSL certificate") || has(technical, "certificate verify failed") ||
      has(technical, "no alternative certificate subject name") ||
      has(technical, "peer certificate")) {
    return QStringLiteral(
        "Sichere Verbindung abgelehnt: Das Zertifikat des Servers wird nicht "
        "anerkannt.");
  }
  for (const char* handshake :
       {"SSL_connect", "SSL connect error", "TLS connect error", "SSL_ERROR", "SSL routines",
        "handshake failure", "wrong version number", "alert protocol version", "tlsv1 alert",
        "sslv3 alert", "unsupported protocol"}) {
    if (has(technical, handshake)) {
      return QStringLiteral("Die sichere Verbindung (TLS) wurde abgelehnt.");
    }
  }
  if (has(technical, "Empty reply from server")) {
    return QStringLiteral("Der Server hat die Verbindung ohne Antwort geschlossen.");
  }
  return std::nullopt;
}

QString shownErrorText(const CallError& error) {
  const QString text = errorText(error);
  const auto* api = std::get_if<bindings::FfiApiError>(&error);
  // Other kinds keep their text even when it mentions, say, a time-out, because the phrases
  // describe transport failures only.
  if (api == nullptr || api->kind() != bindings::FfiApiError::Kind::Network) return text;
  const QString technical =
      text.startsWith(kNetworkPrefix) ? text.mid(kNetworkPrefix.size()) : text;
  const auto worded = networkFailureText(technical);
  // "Netzwerkfehler: Connection reset by peer" is matched without its prefix and comes out as
  // "Netzwerkfehler: Die Verbindung wurde vom Server unterbrochen." With no match the full text is
  // returned, prefix included.
  return worded ? kNetworkPrefix + *worded : text;
}

CallError currentCallError() noexcept {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type; with
    // none in flight this ends the program. The first fitting handler wins, so the specific types
    // stand before std::exception.
    throw;
  } catch (const bindings::FfiApiError& error) {
    return error;
  } catch (const bindings::BindingError& error) {
    return error;
  } catch (const std::exception& error) {
    return OtherError{QString::fromUtf8(error.what())};
  } catch (...) {
    // The empty description makes errorText fall back to its generic sentence.
    return OtherError{};
  }
}

}  // namespace varnel::app::model
