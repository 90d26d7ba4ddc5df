// Text rules of painted rows and titles: user-perceived characters, one-line texts, bounded
// previews and the avatar's letter.
#pragma once

#include <QString>

namespace varnel::app::views {

// The first user-perceived character (grapheme cluster); empty for an empty text. Pure.
QString firstGrapheme(const QString& text);
// The number of user-perceived characters. Pure.
qsizetype graphemeCount(const QString& text);
// The text whole when it has at most `keep` + 1 characters; else its first `keep` characters
// and "…". Pure.
QString elideGraphemes(const QString& text, qsizetype keep);
// Line breaks (any kind) as spaces, for texts drawn on one line. Pure.
QString oneLine(QString text);
// How much of a text a one-line preview draws at most: a row is never wider than this.
inline constexpr qsizetype kPreviewLength = 300;
// The text whole when it has at most `limit` UTF-16 units; else its beginning up to a character
// boundary at or before `limit`, and "…". Reads no more than a little past `limit`, however
// long the text. Pure.
QString previewPrefix(const QString& text, qsizetype limit = kPreviewLength);
// The avatar's letter: the first character upper-cased, "?" for an empty name. Pure.
QString avatarInitial(const QString& displayName);

}  // namespace varnel::app::views
