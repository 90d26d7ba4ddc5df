// Qt's own texts (its dialogs, context menus and key names) in German, like the program's own.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

namespace varnel::app::program {

// Installs Qt's German translations (qtbase_de.qm from `directory`, Qt's translations folder when
// empty) into `app` and makes German the default locale of what Qt formats (dates and numbers in
// its dialogs), whatever the system language. Without the file Qt's texts stay English and `log`
// gets one line. Whether the texts were loaded. Main thread, once the application is made.
bool useGermanQtTexts(QCoreApplication& app, const std::function<void(const QString&)>& log,
                      const QString& directory = {});

}  // namespace varnel::app::program
