// Composite keys of sessions and articles, and the server host of an account. Pure.
#pragma once

#include <QString>
#include <cstdint>

namespace varnel::app::model {

// Account key, "#", the session id in decimal. Ids collide across servers; this pair does not.
QString sessionKey(const QString& accountKey, int64_t sessionId);
// Account key, "#", the article id in decimal.
QString articleKey(const QString& accountKey, int64_t articleId);
// Whether a composite key ends with "#" and that id in decimal.
bool keyNamesId(const QString& compositeKey, int64_t id);
// The host notifications are matched on: the base URL lower-cased, every "https://" and then
// every "http://" removed, then the first non-empty piece before a "/" (the rest itself when
// there is no such piece). A port stays attached.
QString serverHost(const QString& baseUrl);

}  // namespace varnel::app::model
