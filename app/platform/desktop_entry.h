// Rules of the freedesktop Desktop Entry format that the login item needs: Exec quoting, value
// escaping and reading one group's keys. Pure functions, any thread.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnel::app::platform::desktop_entry {

// One argument for an Exec line: quoted when it holds a reserved character (with '"', '`', '$'
// and '\' escaped inside the quotes), every '%' doubled. Not yet escaped as a string value.
QString quoteExecArgument(const QString& argument);
// An Exec value from arguments: each quoted, joined by spaces, then escaped as a string value.
QString execValue(const QStringList& arguments);
// The arguments of an Exec value as stored in the file; none when the quoting is broken.
std::optional<QStringList> execArguments(const QString& storedValue);

// String-value escaping of the key-file format ("\\", "\n", "\t", "\r"; "\s" read as a space).
QString escapeValue(const QString& value);
QString unescapeValue(const QString& stored);

// The keys of `group` ("Desktop Entry" by default) as stored (values not unescaped). Comments,
// blank lines and other groups are skipped; a later duplicate key wins.
QMap<QString, QString> readGroup(const QString& text,
                                 const QString& group = QStringLiteral("Desktop Entry"));

}  // namespace varnel::app::platform::desktop_entry
