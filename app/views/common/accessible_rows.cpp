/*
 * Answers the accessible-text role of a list's rows from a caller's function and leaves other
 * roles to the source model. data() maps the proxy's index to the source before calling that
 * function, and spokenRow() joins a row's parts into one such text.
 */
#include "views/common/accessible_rows.h"

#include <QRegularExpression>

namespace varnel::app::views {

AccessibleRows::AccessibleRows(QAbstractItemModel* source, TextOf textOf, QObject* parent)
    : QIdentityProxyModel(parent), textOf_(std::move(textOf)) {
  setSourceModel(source);
}

QVariant AccessibleRows::data(const QModelIndex& index, int role) const {
  if (role == Qt::AccessibleTextRole && index.isValid()) return textOf_(mapToSource(index));
  return QIdentityProxyModel::data(index, role);
}

QString spokenRow(const QStringList& parts) {
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
  QStringList kept;
  for (const QString& part : parts) {
    // Trimming after the replacement empties a part made of line breaks alone, so it is dropped:
    // "A\r\nB", "\n", "C" gives "A B, C".
    const QString line = QString(part).replace(breaks, QStringLiteral(" ")).trimmed();
    if (!line.isEmpty()) kept.append(line);
  }
  return kept.join(QStringLiteral(", "));
}

}  // namespace varnel::app::views
