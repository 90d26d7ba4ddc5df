// The rows of a list with the text assistive tools read for each painted row.
#pragma once

#include <QIdentityProxyModel>
#include <functional>

namespace varnel::app::views {

// Passes every role of the source through and adds Qt::AccessibleTextRole: what the row's
// delegate paints, as one plain text. A delegate's painting never reaches assistive tools, so
// each list of painted rows is shown through one of these. Main thread.
class AccessibleRows final : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using TextOf = std::function<QString(const QModelIndex& sourceIndex)>;
  AccessibleRows(QAbstractItemModel* source, TextOf textOf, QObject* parent);

  QVariant data(const QModelIndex& index, int role) const override;

 private:
  TextOf textOf_;
};

// Joins the non-empty parts of a row's text for reading aloud: ", " between them, line breaks
// as spaces. Pure.
QString spokenRow(const QStringList& parts);

}  // namespace varnel::app::views
