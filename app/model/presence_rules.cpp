/*
 * Condenses the presence codes of several accounts into one, by two rules that differ on an
 * account without an entry: leastAvailableStatus skips it, sharedStatus counts it as offline.
 */
#include "model/presence_rules.h"

#include <QSet>

namespace varnel::app::model {

namespace {

const QString kOffline = QStringLiteral("offline");

}  // namespace

int statusRank(const QString& code) {
  if (code == QLatin1String("online")) return 2;
  if (code == QLatin1String("away")) return 1;
  return 0;
}

QString leastAvailableStatus(const QList<QString>& accountKeys,
                             const QMap<QString, QString>& statusByAccount) {
  std::optional<QString> choice;
  for (const QString& key : accountKeys) {
    const auto it = statusByAccount.constFind(key);
    if (it == statusByAccount.constEnd()) continue;
    if (!choice || statusRank(*it) < statusRank(*choice)) choice = *it;
  }
  return choice.value_or(kOffline);
}

std::optional<QString> sharedStatus(const QList<QString>& accountKeys,
                                    const QMap<QString, QString>& statusByAccount) {
  QSet<QString> codes;
  // One account online and one without an entry make two codes here, so the result is none, while
  // leastAvailableStatus answers online for the same pair.
  for (const QString& key : accountKeys) codes.insert(statusByAccount.value(key, kOffline));
  if (codes.size() != 1) return std::nullopt;
  return *codes.constBegin();
}

}  // namespace varnel::app::model
