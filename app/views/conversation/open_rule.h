// Which received files are shown in the file manager instead of being opened.
#pragma once

#include <QString>

namespace varnel::app::views {

// True when the MIME type by name or the one by content inherits a program, package, launcher
// or shared-library type: opening such a file could run it. Reads the file's first bytes, so
// call it off the main thread or on a small local file. Any thread.
bool revealInsteadOfOpen(const QString& path);

}  // namespace varnel::app::views
