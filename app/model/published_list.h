// The published session list and what it was made of: each account's part, the answers that
// came since, and what the notices of the next list compare with.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "model/list_update.h"
#include "model/notice_table.h"
#include "model/session_merge.h"

namespace varnel::app::model {

// One session-list call of one account, prepared on the call pool.
struct ListRun {
  QString accountKey;
  QString listType;
  quint64 generation = 0;                 // of the account when the call started
  std::optional<AccountSessions> answer;  // none: the call failed, or there was no client
  // Against the account's rows in the list when the call started (their version).
  std::optional<AnswerChanges> changes;
  quint64 baseVersion = 0;
  // Whether its changes may raise notices: a load it served was not asked for by a live event.
  ListNotices notices = ListNotices::hold;
};

// What an account's last answer brought to the published list.
struct ListPart {
  QString listType;
  quint64 generation = 0;
  QString baseUrl;
  bool ok = false;      // the answer came (it may be empty)
  qsizetype count = 0;  // its sessions, listed or hidden
  int64_t queueCount = 0;
  quint64 version = 0;  // raised whenever its rows change
};

struct PublishedList {
  // The rows as last published; shared with the list model's rows, and kept when something else
  // empties the list (a scope or tab change, a sign-out): the next list compares with them and
  // takes the other accounts' rows from them.
  QList<SessionRow> rows;
  QHash<QString, QList<SessionRow>> hidden;  // per account, see MergedSessions
  QHash<QString, ListPart> parts;
  // Of accounts of the scope that listed nothing (failed or empty): what they listed before.
  SeenTable carried;
  QStringList scope;  // the account keys of the scope it was published for
  QString listType;
  quint64 versions = 0;

  // Whether the rows, or the account's hidden ones, hold the session. A walk over the rows.
  bool shows(const SessionKey& key) const {
    const auto holds = [&key](const QList<SessionRow>& list) {
      return std::any_of(list.cbegin(), list.cend(), [&key](const SessionRow& row) {
        return row.session.id == key.id && row.accountKey == key.account;
      });
    };
    return holds(rows) || holds(hidden.value(key.account));
  }
};

}  // namespace varnel::app::model
