// Attachment entry rules.
#include "views/conversation/attachment_support.h"

#include <QHash>

#include "views/common/byte_count.h"

namespace varnel::app::views::attachment {
namespace {

// The text after the last "." of the last path component, lower-cased; empty without one.
QString extensionOf(const QString& name) {
  // Without a "/" lastIndexOf gives -1, so the whole name is taken. A dot in a folder name cannot
  // count as the extension's.
  const QString last = name.mid(name.lastIndexOf(u'/') + 1);
  const qsizetype dot = last.lastIndexOf(u'.');
  // Covers no dot (-1) and a leading one (0): ".log" has no extension, while "a/b.PDF" gives
  // "pdf". A name ending in a dot also gives an empty result, through mid().
  if (dot <= 0) return {};
  return last.mid(dot + 1).toLower();
}

const QHash<QString, QString>& symbolByExtension() {
  // Built on the first call and kept, so the reference and the iterators taken from it stay valid.
  // Keys must be lower case, because the lookup uses extensionOf's lower-cased result.
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> t;
    const auto put = [&t](std::initializer_list<const char*> exts, const char* symbolName) {
      for (const char* ext : exts)
        t.insert(QString::fromLatin1(ext), QString::fromLatin1(symbolName));
    };
    put({"pdf", "doc", "docx", "pages", "odt", "rtf"}, "doc.richtext");
    put({"jpg", "jpeg", "png", "gif", "webp", "heic", "tif", "tiff", "bmp"}, "photo");
    put({"zip", "gz", "tgz", "7z", "rar"}, "doc.zipper");
    put({"txt", "csv", "log", "md"}, "doc.text");
    put({"xls", "xlsx", "numbers"}, "tablecells");
    return t;
  }();
  return table;
}

}  // namespace

QString displayName(const bindings::FfiMessage& message) {
  return message.attachmentName.value_or(QStringLiteral("Anhang"));
}

QString symbol(const bindings::FfiMessage& message) {
  // A missing name becomes "Anhang", which has no dot, so the MIME type decides then.
  const QString ext = extensionOf(displayName(message));
  if (!ext.isEmpty()) {
    const auto found = symbolByExtension().constFind(ext);
    // A known extension wins over the MIME type: "scan.pdf" sent as "image/png" still gets
    // "doc.richtext".
    if (found != symbolByExtension().constEnd()) return *found;
  }
  if (message.attachmentMime && message.attachmentMime->startsWith(QLatin1String("image/")))
    return QStringLiteral("photo");
  return QStringLiteral("doc");
}

std::optional<QString> sizeText(const bindings::FfiMessage& message) {
  // The sign is tested before the cast below, which would turn -1 into a huge unsigned number.
  if (!message.attachmentSize || *message.attachmentSize < 0) return std::nullopt;
  return byteCountText(uint64_t(*message.attachmentSize));
}

QString accessibleLabel(const bindings::FfiMessage& message) {
  QString label = QStringLiteral("Datei öffnen: ") + displayName(message);
  if (const auto size = sizeText(message)) label += QStringLiteral(", ") + *size;
  return label;
}

}  // namespace varnel::app::views::attachment
