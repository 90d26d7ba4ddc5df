/*
 * Keeps unsent text and note switches in one hash, where a missing key and a default draft mean
 * the same. The writes meet in put(), which drops a draft that is back at its default, so size()
 * counts conversations that hold something. When the model reports a failed send, its text is
 * merged in front of the draft and restored() announces exactly what was added.
 */
#include "views/conversation/conversation_drafts.h"

#include "model/session_model.h"

namespace varnel::app::views {

ConversationDrafts::ConversationDrafts(model::SessionModel& model, QObject* parent)
    : QObject(parent) {
  connect(&model, &model::SessionModel::sendFailed, this, &ConversationDrafts::restoreFailedSend);
}

ConversationDrafts::Draft ConversationDrafts::draft(const Key& key) const {
  return drafts_.value(key);
}

void ConversationDrafts::put(const Key& key, Draft draft) {
  if (draft == Draft{}) {
    drafts_.remove(key);
  } else {
    drafts_.insert(key, std::move(draft));
  }
}

void ConversationDrafts::setText(const Key& key, const QString& text) {
  Draft d = draft(key);
  d.text = text;
  put(key, std::move(d));
}

void ConversationDrafts::setNote(const Key& key, bool note) {
  Draft d = draft(key);
  d.note = note;
  put(key, std::move(d));
}

ConversationDrafts::Draft ConversationDrafts::withFailedSend(const Draft& draft,
                                                             const QString& text, bool asNote) {
  if (draft.text.isEmpty()) return {text, asNote};
  return {text + u'\n' + draft.text, draft.note || asNote};
}

void ConversationDrafts::restoreFailedSend(const QString& accountKey, int64_t sessionId,
                                           const QString& text, bool asNote) {
  if (text.isEmpty()) return;
  const Key key(accountKey, sessionId);
  const Draft before = draft(key);
  const Draft after = withFailedSend(before, text, asNote);
  put(key, after);
  // With "ok" typed since and "Hi" failed, the merged text is "Hi\nok": 5 - 2 = 3 characters, so
  // the prefix is "Hi\n".
  Q_EMIT restored(key, after.text.left(after.text.size() - before.text.size()));
}

}  // namespace varnel::app::views
