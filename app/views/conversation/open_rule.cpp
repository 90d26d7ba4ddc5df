// The reveal-instead-of-open rule over the shared MIME database.
#include "views/conversation/open_rule.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace varnel::app::views {
namespace {

constexpr const char* kRunnable[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-java-archive",
    "application/x-ms-dos-executable",
    "application/x-msi",
    "application/x-java-jnlp-file",
    "application/vnd.flatpak.ref",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/vnd.snap",
};

bool runnable(const QMimeType& type) {
  if (!type.isValid()) return false;
  for (const char* name : kRunnable)
    if (type.inherits(QString::fromLatin1(name))) return true;
  return false;
}

}  // namespace

bool revealInsteadOfOpen(const QString& path) {
  const QMimeDatabase db;
  // Checked apart: a program named like a picture is caught by content, a script with
  // harmless content by name.
  return runnable(db.mimeTypeForFile(path, QMimeDatabase::MatchExtension)) ||
         runnable(db.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

}  // namespace varnel::app::views
