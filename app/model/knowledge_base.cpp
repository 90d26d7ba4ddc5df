// The knowledge base: list of the scope, search, article sheet and votes.
#include "model/session_model_p.h"

namespace varnel::app::model {

// Some account of the scope has a profile granting kbView.
bool SessionModel::kbAvailable() const {
  return false;
}

// kbList(1, 50, 0, "", "") per scoped account with kbView and a client; kbArticleAccount;
// "[VRN] Wissensdatenbank " log lines.
void SessionModel::loadKb() {}

// Trimmed; empty behaves as loadKb; else kbSearch(q, 30) on the resolved client.
void SessionModel::searchKb(const QString& query) {
  Q_UNUSED(query);
}

// selectAccountForArticle, kbSelected at once, kbIncrementViews then kbGet.
void SessionModel::openKb(const bindings::FfiKbArticle& article) {
  Q_UNUSED(article);
}

// Record the id at once, kbVote; failure to handle().
void SessionModel::voteKb(int64_t articleId, bool helpful) {
  Q_UNUSED(articleId);
  Q_UNUSED(helpful);
}

// The sheet closed: no article, no article account.
void SessionModel::closeArticle() {
  if (!d->kbSelected && d->articleAccountKey.isEmpty()) return;
  d->articleAccountKey.clear();
  d->kbSelected.reset();
  d->changed(&SessionModel::kbSelectedChanged);
}

}  // namespace varnel::app::model
