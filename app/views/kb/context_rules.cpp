/*
 * Builds the row texts, so that the painted and the spoken form of a row come from the same
 * functions and cannot drift apart.
 */
#include "views/kb/context_rules.h"

#include <QPalette>
#include <cmath>

#include "views/common/accessible_rows.h"
#include "views/common/status_badge.h"
#include "views/common/text_rules.h"

namespace varnel::app::views {

std::optional<QString> relevancePercent(const std::optional<double>& relevance) {
  if (!relevance) return std::nullopt;
  // Checked after multiplying, because a finite relevance can still overflow: 1e307 × 100 is
  // infinite.
  const double product = *relevance * 100.0;
  // 2^63 is exact in a double; every double below it rounds to a representable value.
  constexpr double kLimit = 9223372036854775808.0;
  // The bounds are uneven on purpose: -2^63 fits a signed 64-bit integer, 2^63 does not.
  if (!std::isfinite(product) || product >= kLimit || product < -kLimit) return std::nullopt;
  const long long percent = std::llround(product);
  return QString::number(percent) + u'%';
}

QString earlierSessionText(const bindings::FfiSession& session) {
  if (session.lastMessage) return previewPrefix(*session.lastMessage);
  return QStringLiteral("Session #") + QString::number(session.id);
}

QString articleRowText(const bindings::FfiKbArticle& article) {
  return spokenRow({article.title, article.tags.join(QStringLiteral(" · "))});
}

QString earlierSessionRowText(const bindings::FfiSession& session) {
  // Only the badge's label is used here, so a default palette is enough.
  return spokenRow(
      {earlierSessionText(session), statusBadgeLook(session.status, QPalette()).label});
}

QString relatedArticleRowText(const bindings::FfiKbArticle& article) {
  return spokenRow({article.title, relevancePercent(article.relevance).value_or(QString())});
}

}  // namespace varnel::app::views
