/*
 * Makes German the default locale in every case, then installs Qt's German texts if their file
 * loads.
 */
#include "program/qt_texts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace varnel::app::program {

bool useGermanQtTexts(QCoreApplication& app, const std::function<void(const QString&)>& log,
                      const QString& directory) {
  // Stays in force when the load below fails: dates are then German beside English texts.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString folder =
      directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
  // The application owns the translator, which must live as long as it is installed.
  auto* texts = new QTranslator(&app);
  if (!texts->load(QStringLiteral("qtbase_de"), folder)) {
    delete texts;
    if (log) {
      log(QStringLiteral("[VRN] Qt-Texte auf Deutsch fehlen (qtbase_de.qm in %1): Qt zeigt sie "
                         "englisch.")
              .arg(folder));
    }
    return false;
  }
  QCoreApplication::installTranslator(texts);
  return true;
}

}  // namespace varnel::app::program
