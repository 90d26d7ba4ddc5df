// The composer's unsent drafts and note switches, one per conversation, for the life of the
// program.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <utility>

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// A draft is view state: it lives here, outside the views, so the conversation view may be
// rebuilt (a sign-in screen in between, a scope change, another account signed out) without
// losing what the agent typed. Owned by the shell and handed to each composer; the composer
// reads the open conversation's draft when it shows it and writes every change back. A failed
// send goes back into its own conversation's draft, open or not. Main thread.
class ConversationDrafts final : public QObject {
  Q_OBJECT

 public:
  struct Draft {
    QString text;
    bool note = false;
    bool operator==(const Draft&) const = default;
  };
  // A conversation: (account key, session id); ids collide across servers.
  using Key = std::pair<QString, int64_t>;

  explicit ConversationDrafts(model::SessionModel& model, QObject* parent = nullptr);

  // The conversation's draft; an empty one when there is none.
  Draft draft(const Key& key) const;
  void setText(const Key& key, const QString& text);
  void setNote(const Key& key, bool note);
  // How many conversations hold a text or a switched-on note.
  int size() const { return int(drafts_.size()); }

  // A failed send's text back into a draft: before what was typed since, on a line of its own,
  // so nothing is lost. The note switch takes the failed message's kind when the draft was
  // empty, and is on whenever either was a note (a note never goes out as a reply). Pure.
  static Draft withFailedSend(const Draft& draft, const QString& text, bool asNote);

 Q_SIGNALS:
  // A failed send went back into `key`'s draft: `prefix` now stands before its former text.
  void restored(const Key& key, const QString& prefix);

 private:
  void put(const Key& key, Draft draft);
  void restoreFailedSend(const QString& accountKey, int64_t sessionId, const QString& text,
                         bool asNote);

  QHash<Key, Draft> drafts_;
};

}  // namespace varnel::app::views
