// Text rules.
#include "views/common/text_rules.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace varnel::app::views {

namespace {

// Start offsets of the grapheme clusters, up to `limit` of them (all when negative).
QList<qsizetype> clusterStarts(const QString& text, qsizetype limit = -1) {
  QList<qsizetype> starts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype at = 0;
  // The boundary at the end of the text equals its size and ends the loop, so only real cluster
  // starts are listed; an empty text gives none.
  while (at < text.size() && (limit < 0 || starts.size() < limit)) {
    starts.append(at);
    at = finder.toNextBoundary();
    if (at < 0) break;
  }
  return starts;
}

}  // namespace

QString firstGrapheme(const QString& text) {
  if (text.isEmpty()) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return text.left(end < 0 ? text.size() : end);
}

qsizetype graphemeCount(const QString& text) {
  return clusterStarts(text).size();
}

QString elideGraphemes(const QString& text, qsizetype keep) {
  // Two more starts than `keep` are enough to decide, however long the text. With `keep` 3, four
  // clusters come back whole, while a fifth start means a cut at starts.at(3): three clusters and
  // the ellipsis.
  const QList<qsizetype> starts = clusterStarts(text, keep + 2);
  if (starts.size() <= keep + 1) return text;
  return text.left(starts.at(keep)) + QChar(0x2026);
}

QString oneLine(QString text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    // Each unit is replaced one for one, so the length stays the same and CR LF becomes two
    // spaces.
    if (u == '\n' || u == '\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 ||
        u == 0x2029) {
      c = QLatin1Char(' ');
    }
  }
  return text;
}

QString previewPrefix(const QString& text, qsizetype limit) {
  if (text.size() <= limit) return text;
  // A little context past the cut tells whether a character goes on there.
  const QString head = text.left(limit + 32);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
  finder.setPosition(limit);
  // With `limit` 300 and a cluster covering units 299 to 301, the cut moves back to 299.
  qsizetype cut = finder.isAtBoundary() ? limit : finder.toPreviousBoundary();
  if (cut <= 0) cut = limit;  // one giant cluster: cut it
  return head.left(cut) + QChar(0x2026);
}

QString avatarInitial(const QString& displayName) {
  const QString first = firstGrapheme(displayName);
  // Upper-casing can lengthen the text: "ß" gives "SS".
  return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

}  // namespace varnel::app::views
