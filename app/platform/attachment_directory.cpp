#include "platform/attachment_directory.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

namespace varnel::app::platform {
namespace {

QString applicationId() {
  const QString id = QGuiApplication::desktopFileName();
  // The id becomes one folder name; anything that is not one plain name falls back.
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(u'/')) {
    return QStringLiteral("de.varnel.support");
  }
  return id;
}

}  // namespace

QString attachmentDirectory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return QDir::cleanPath(base + u'/' + applicationId() + QStringLiteral("/Anhaenge"));
}

}  // namespace varnel::app::platform
