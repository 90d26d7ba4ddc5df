/*
 * Stateless rules that pick an account key, word account labels and judge stored text; each result
 * depends on the arguments alone.
 */
#include "model/account_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace varnel::app::model {

std::optional<QString> resolveKey(const QString& selectedAccountKey,
                                  const std::optional<QString>& displayKey,
                                  const QString& activeKey, const QList<QString>& clientKeys) {
  const auto hasClient = [&](const QString& key) { return clientKeys.contains(key); };
  // A key without a client falls through: selected "b", no scope, active "c" and clients "a" and
  // "d" give "a".
  if (!selectedAccountKey.isEmpty() && hasClient(selectedAccountKey)) return selectedAccountKey;
  if (displayKey && hasClient(*displayKey)) return *displayKey;
  if (hasClient(activeKey)) return activeKey;
  // Guards the dereference below, since min_element returns end() for an empty list.
  if (clientKeys.isEmpty()) return std::nullopt;
  return *std::min_element(clientKeys.begin(), clientKeys.end());
}

QString accountTitle(const bindings::FfiAccount& account) {
  if (account.userName && !account.userName->isEmpty()) {
    return account.label + QStringLiteral(" \u00B7 ") + *account.userName;
  }
  return account.label;
}

QString scopeLabelFor(const std::optional<QString>& displayKey,
                      const QList<bindings::FfiAccount>& stored) {
  if (displayKey) {
    for (const auto& account : stored) {
      if (account.key == *displayKey) return account.label;
    }
  }
  return QStringLiteral("alle Konten");
}

bool isEmptyStoreText(const QString& text) {
  if (text.trimmed().isEmpty()) return true;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (document.isObject()) {
    // A missing "accounts" yields an undefined value, so {} returns false while {"accounts":[]}
    // returns true.
    const QJsonValue accounts = document.object().value(QStringLiteral("accounts"));
    return accounts.isArray() && accounts.toArray().isEmpty();
  }
  if (document.isArray()) {
    // Only the first element counts: [[],1] is an empty store, but [] is not.
    const QJsonArray positional = document.array();
    return !positional.isEmpty() && positional.first().isArray() &&
           positional.first().toArray().isEmpty();
  }
  // Text that fails to parse gives a null document and ends here.
  return false;
}

}  // namespace varnel::app::model
