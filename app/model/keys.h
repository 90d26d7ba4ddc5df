// Composite keys of sessions and articles, and the server host of an account. Pure.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <utility>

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

// A session by its parts, for tables of listed sessions: built without a text, and hashed on
// the id alone. Ids repeat only across accounts, so entries that share a hash are at most one
// per account, and comparing them compares the account key, usually the same shared text.
struct SessionKey {
  QString account;
  int64_t id = 0;

  SessionKey() = default;
  SessionKey(QString accountKey, int64_t sessionId)
      : account(std::move(accountKey)), id(sessionId) {}
  // From the text form (sessionKey): a session key written as text names the same session.
  // A text without "#" and a decimal id after it gives an empty account and id 0.
  SessionKey(const QString& text);  // NOLINT(google-explicit-constructor)

  // The text form: account key, "#", id.
  QString text() const { return sessionKey(account, id); }
  bool operator==(const SessionKey& other) const {
    return id == other.id && account == other.account;
  }
};

inline size_t qHash(const SessionKey& key, size_t seed = 0) noexcept {
  return ::qHash(key.id, seed);
}

}  // namespace varnel::app::model
