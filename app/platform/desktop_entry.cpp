/*
 * Converts argument lists to and from the Exec text of a desktop entry, and reads one group's keys
 * out of such a file. Two layers of escaping are stacked: each argument is quoted first, then the
 * joined line is escaped as a key-file value. Reading must undo them in the opposite order, which
 * is why execArguments() unescapes before it looks at a single quote. readGroup() hands out values
 * still escaped, the form execArguments() expects.
 */
#include "platform/desktop_entry.h"

#include <QStringView>

namespace varnel::app::platform::desktop_entry {

namespace {

bool isReserved(QChar c) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  return reserved.contains(c);
}

bool escapedInQuotes(QChar c) {
  return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

}  // namespace

QString quoteExecArgument(const QString& argument) {
  QString out;
  // An empty argument has to be written as a quoted pair, or it would vanish between the
  // separating spaces.
  bool quote = argument.isEmpty();
  for (QChar c : argument) quote = quote || isReserved(c);
  if (quote) out += u'"';
  for (QChar c : argument) {
    if (quote && escapedInQuotes(c)) out += u'\\';
    out += c;
    // Doubled with or without quotes, because a single '%' starts a field code in Exec. '%' is not
    // a reserved character, so 50% becomes 50%% unquoted.
    if (c == u'%') out += u'%';
  }
  if (quote) out += u'"';
  return out;
}

// For the single argument a$b, quoting gives "a\$b" with the quotes included, and the value
// escaping then doubles the backslash: "a\\$b". execArguments() takes off one layer at a time and
// gets a$b back.
QString execValue(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) quoted.append(quoteExecArgument(argument));
  return escapeValue(quoted.join(u' '));
}

std::optional<QStringList> execArguments(const QString& storedValue) {
  const QString exec = unescapeValue(storedValue);
  QStringList arguments;
  QString current;
  // Kept apart from `current` being empty: a quoted empty pair yields an empty argument, while a
  // run of spaces yields none.
  bool inArgument = false;
  bool inQuotes = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (inQuotes) {
      // Inside quotes a backslash escapes only the four characters of escapedInQuotes(); before
      // anything else it is an ordinary character.
      if (c == u'\\' && i + 1 < exec.size() && escapedInQuotes(exec[i + 1])) {
        current += exec[++i];
      } else if (c == u'"') {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == u' ' || c == u'\t' || c == u'\n') {
      if (inArgument) arguments.append(current);
      current.clear();
      inArgument = false;
    } else if (c == u'"') {
      inQuotes = true;
      inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inQuotes) return std::nullopt;
  if (inArgument) arguments.append(current);
  // Only doubled signs are reduced; a field code such as %u stays in the argument as it is.
  for (QString& argument : arguments) argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return arguments;
}

QString escapeValue(const QString& value) {
  QString out;
  for (QChar c : value) {
    switch (c.unicode()) {
      case u'\\':
        out += QStringLiteral("\\\\");
        break;
      case u'\n':
        out += QStringLiteral("\\n");
        break;
      case u'\t':
        out += QStringLiteral("\\t");
        break;
      case u'\r':
        out += QStringLiteral("\\r");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString unescapeValue(const QString& stored) {
  QString out;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    const QChar c = stored[i];
    // A backslash at the very end has no partner and is kept; the test also keeps the read of the
    // next character in range.
    if (c != u'\\' || i + 1 == stored.size()) {
      out += c;
      continue;
    }
    const QChar next = stored[++i];
    switch (next.unicode()) {
      case u's':
        out += u' ';
        break;
      case u'n':
        out += u'\n';
        break;
      case u't':
        out += u'\t';
        break;
      case u'r':
        out += u'\r';
        break;
      case u'\\':
        out += u'\\';
        break;
      default:  // not an escape: kept as written
        out += c;
        out += next;
    }
  }
  return out;
}

QMap<QString, QString> readGroup(const QString& text, const QString& group) {
  QMap<QString, QString> keys;
  bool inGroup = false;
  for (QStringView line : QStringView(text).split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      // Decided anew at each header, so a group that occurs twice contributes the keys of both
      // parts.
      inGroup = trimmed.mid(1, trimmed.size() - 2) == group;
      continue;
    }
    if (!inGroup) continue;
    const qsizetype equals = line.indexOf(u'=');
    // Skips lines without '=' and lines with nothing before it. Only the first '=' separates, so
    // Exec=a=b gives the value a=b.
    if (equals <= 0) continue;
    keys.insert(line.left(equals).trimmed().toString(), line.mid(equals + 1).trimmed().toString());
  }
  return keys;
}

}  // namespace varnel::app::platform::desktop_entry
