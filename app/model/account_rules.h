// Pure account rules of the session model: resolved account, labels, stored-text checks.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "bindings/records.h"

namespace varnel::app::model {

// The account single-account actions use: the open work's account, the display scope, the
// active account, else the smallest key that has a client; each only when it has a client.
// `clientKeys` is sorted ascending.
std::optional<QString> resolveKey(const QString& selectedAccountKey,
                                  const std::optional<QString>& displayKey,
                                  const QString& activeKey, const QList<QString>& clientKeys);

// The label, then " · " and the user name when it is present and not empty.
QString accountTitle(const bindings::FfiAccount& account);

// "alle Konten" without a scope or when no stored account has that key; else its label.
QString scopeLabelFor(const std::optional<QString>& displayKey,
                      const QList<bindings::FfiAccount>& stored);

// Whether a stored account text stands for an empty store on purpose (absent, blank, or a
// readable store without accounts). Any other text that yields an empty store was unreadable.
bool isEmptyStoreText(const QString& text);

}  // namespace varnel::app::model
