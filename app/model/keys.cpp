/*
 * Builds and splits text keys of the form account#id, and cuts a base URL down to its lower-case
 * host. Session and article keys look alike, so the two must not share a container.
 */
#include "model/keys.h"

#include <QStringList>

namespace varnel::app::model {

QString sessionKey(const QString& accountKey, int64_t sessionId) {
  return accountKey + QLatin1Char('#') + QString::number(sessionId);
}

QString articleKey(const QString& accountKey, int64_t articleId) {
  return accountKey + QLatin1Char('#') + QString::number(articleId);
}

bool keyNamesId(const QString& compositeKey, int64_t id) {
  // The '#' keeps id 2 from matching "a#12".
  return compositeKey.endsWith(QLatin1Char('#') + QString::number(id));
}

QString serverHost(const QString& baseUrl) {
  QString rest = baseUrl.toLower();
  rest.remove(QStringLiteral("https://"));
  rest.remove(QStringLiteral("http://"));
  const QStringList pieces = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? rest : pieces.first();
}

SessionKey::SessionKey(const QString& text) {
  // Splitting at the last '#' lets the account part contain one: "a#b#7" gives "a#b" and 7.
  const qsizetype hash = text.lastIndexOf(QLatin1Char('#'));
  if (hash < 0) return;
  bool ok = false;
  const qlonglong number = QStringView(text).mid(hash + 1).toLongLong(&ok);
  if (!ok) return;
  account = text.left(hash);
  id = number;
}

}  // namespace varnel::app::model
