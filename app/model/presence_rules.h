// Pure presence rules: ranking of presence codes and the scope's condensed presence.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace varnel::app::model {

// "online" 2, "away" 1, "offline" and any other code 0.
int statusRank(const QString& code);

// The least available code among the entries of `accountKeys` in `statusByAccount`, in order:
// the first entry found is kept unless a later one ranks lower. "offline" without any entry.
QString leastAvailableStatus(const QList<QString>& accountKeys,
                             const QMap<QString, QString>& statusByAccount);

// The one code all `accountKeys` share ("offline" for one without an entry); none when they
// differ or there is no account.
std::optional<QString> sharedStatus(const QList<QString>& accountKeys,
                                    const QMap<QString, QString>& statusByAccount);

}  // namespace varnel::app::model
