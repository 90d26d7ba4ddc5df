// Texts of the knowledge-base and context panel rows, shown and read aloud.
#pragma once

#include <QString>
#include <optional>

#include "bindings/records.h"

namespace varnel::app::views {

// The relevance as a whole percentage with "%": relevance × 100 rounded half away from zero
// (0.125 → "13%", 0.145 → "14%" since the product is just below 14.5), unclamped. None without a
// relevance, or when the product is not finite or outside the signed 64-bit range (converting
// such a value is undefined). Pure.
std::optional<QString> relevancePercent(const std::optional<double>& relevance);

// An earlier session's row text: the beginning of its last message (previewPrefix), else
// "Session #" and its id. Pure.
QString earlierSessionText(const bindings::FfiSession& session);

// What rows say to assistive tools (what they paint, as one text). Pure.
// An article of the knowledge base: title and tags.
QString articleRowText(const bindings::FfiKbArticle& article);
// An earlier session: its row text and its status badge's label.
QString earlierSessionRowText(const bindings::FfiSession& session);
// A related article: title and relevance percentage.
QString relatedArticleRowText(const bindings::FfiKbArticle& article);

}  // namespace varnel::app::views
