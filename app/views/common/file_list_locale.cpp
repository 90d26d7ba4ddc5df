#include "views/common/file_list_locale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace varnel::app::views {
namespace {

// The dialog's file system model as it is, but the size and date columns in QLocale().
class FileListInLocale final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (files == nullptr || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSizeColumn:
        if (files->isDir(source)) break;
        return QLocale().formattedDataSize(files->size(source));
      case kDateColumn:
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  // QFileSystemModel's columns: name, size, type, date modified.
  static constexpr int kSizeColumn = 1;
  static constexpr int kDateColumn = 3;
};

}  // namespace

void formatFileListInProgramLocale(QFileDialog* dialog) {
  dialog->setProxyModel(new FileListInLocale(dialog));
}

}  // namespace varnel::app::views
