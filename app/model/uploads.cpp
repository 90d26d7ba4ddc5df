// Uploading a file into a conversation, and the files that failed: kept per conversation with
// why, so the agent can send them again (also after signing the account out and in again). Main
// thread throughout; the file is checked and read on the call pool with the core call.
#include <algorithm>

#include "common/main_thread.h"
#include "model/session_model_p.h"
#include "model/upload_file.h"

namespace varnel::app::model {

namespace {

// The predicate holds key and path by reference, so use it only while both live. The file name
// does not count: the same path under another name is the same entry.
auto sameFile(const QString& accountKey, int64_t sessionId, const QString& path) {
  return [&accountKey, sessionId, &path](const SessionModel::FailedUpload& kept) {
    return kept.sessionId == sessionId && kept.path == path && kept.accountKey == accountKey;
  };
}

}  // namespace

void SessionModel::uploadAttachment(const QString& path, const QString& fileName) {
  VARNEL_ASSERT_MAIN_THREAD();
  // The conversation is fixed here; a later change of selection does not redirect the upload.
  const QString key = d->selectedAccountKey;
  if (!d->clientOf(key) || !d->selected) return;
  startUpload(key, d->selected->id, path, fileName);
}

void SessionModel::startUpload(const QString& accountKey, int64_t sessionId, const QString& path,
                               const QString& fileName) {
  VARNEL_ASSERT_MAIN_THREAD();
  const ClientPtr client = d->clientOf(accountKey);
  if (!client) return;
  d->bgWriteFor(
      accountKey,
      [client, sessionId, path, fileName] {
        // Read at each try, so a retry sends the file as it is then and not bytes kept from the
        // failed one.
        return client->uploadAttachment(sessionId, readUploadFile(path), fileName);
      },
      // Kept even when the account was signed out meanwhile: the file waits for its sign-in.
      [this, accountKey, sessionId, path, fileName](Outcome<bindings::FfiMessage> sent,
                                                    bool current) {
        if (!sent) {
          FailedUpload failed{accountKey, sessionId, path, fileName, shownErrorText(sent.error())};
          // One entry per account, conversation and path: a second failure of the same file
          // replaces the first in place, with its new reason.
          auto& kept = d->failedUploads;
          const auto it =
              std::find_if(kept.begin(), kept.end(), sameFile(accountKey, sessionId, path));
          if (it == kept.end()) {
            kept.append(std::move(failed));
          } else {
            *it = std::move(failed);
          }
          // The list was edited in place, so its signal is raised by hand, and before
          // uploadFailed, so that a slot there finds the entry.
          d->changed(&SessionModel::failedUploadsChanged);
          handle(sent.error(), d->refusedAccount(accountKey, current));
          Q_EMIT uploadFailed(accountKey, sessionId, fileName);
          return;
        }
        // With another conversation open by now, the message is not appended, as the list shown is
        // not its own.
        if (current && d->isOpen(accountKey, sessionId)) d->appendNewMessages({sent.value()});
      });
}

const QList<SessionModel::FailedUpload>& SessionModel::failedUploads() const {
  return d->failedUploads;
}

QList<SessionModel::FailedUpload> SessionModel::failedUploads(const QString& accountKey,
                                                              int64_t sessionId) const {
  QList<FailedUpload> of;
  for (const auto& kept : d->failedUploads) {
    if (kept.sessionId == sessionId && kept.accountKey == accountKey) of.append(kept);
  }
  return of;
}

void SessionModel::retryUpload(const QString& accountKey, int64_t sessionId, const QString& path) {
  VARNEL_ASSERT_MAIN_THREAD();
  auto& kept = d->failedUploads;
  const auto it = std::find_if(kept.begin(), kept.end(), sameFile(accountKey, sessionId, path));
  // A second retry of the same file ends here while the first is under way, as that one took the
  // entry out.
  if (it == kept.end()) return;
  // Checked before the entry is removed: startUpload returns silently without a client, and the
  // file would be lost from the list.
  if (!d->clientOf(accountKey)) {
    d->set(d->errorMessage, std::optional<QString>(notSignedInText()),
           &SessionModel::errorMessageChanged);
    return;
  }
  // Copied, because erase ends the iterator and the parameters may refer to strings inside that
  // entry.
  const FailedUpload again = *it;
  kept.erase(it);
  d->changed(&SessionModel::failedUploadsChanged);
  startUpload(again.accountKey, again.sessionId, again.path, again.fileName);
}

void SessionModel::discardFailedUpload(const QString& accountKey, int64_t sessionId,
                                       const QString& path) {
  VARNEL_ASSERT_MAIN_THREAD();
  // Discarding a file that is not in the list raises no signal.
  if (d->failedUploads.removeIf(sameFile(accountKey, sessionId, path)) > 0)
    d->changed(&SessionModel::failedUploadsChanged);
}

}  // namespace varnel::app::model
