// Customer context of the open conversation and the assistant.
#include "model/session_model_p.h"

namespace varnel::app::model {

// Clear summary and lists, customerHistory, then kbArticles when me grants kbView.
void SessionModel::loadContext(int64_t sessionId) {
  Q_UNUSED(sessionId);
}

// aiBusy around aiSuggest of the selected session; `into` with a present suggestion.
void SessionModel::aiSuggest(std::function<void(const QString& suggestion)> into) {
  Q_UNUSED(into);
}

// aiBusy around aiSummarize of the selected session; aiSummary.
void SessionModel::aiSummarize() {}

}  // namespace varnel::app::model
