// Sample sessions and messages for the session-list and conversation tests.
#pragma once

#include <QString>
#include <optional>

#include "bindings/records.h"

namespace varnel::testing {

// Both builders start from a value-initialized record and fill in only the fields set here, so
// everything else keeps its zero or empty default until a test assigns it.
inline app::bindings::FfiSession session(int64_t id, std::optional<QString> lastMessageAt = {},
                                         const QString& name = {},
                                         const QString& status = QStringLiteral("queue")) {
  app::bindings::FfiSession s{};
  s.id = id;
  // An empty name counts as not given: id 7 becomes "Kunde 7".
  s.displayName = name.isEmpty() ? QStringLiteral("Kunde %1").arg(id) : name;
  s.status = status;
  s.lastMessageAt = std::move(lastMessageAt);
  return s;
}

inline app::bindings::FfiMessage message(int64_t id, int64_t sessionId, const QString& body = {}) {
  app::bindings::FfiMessage m{};
  m.id = id;
  m.sessionId = sessionId;
  m.senderType = QStringLiteral("agent");
  m.messageType = QStringLiteral("text");
  m.body = body;
  return m;
}

}  // namespace varnel::testing
