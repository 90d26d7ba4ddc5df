// Qt's own file dialog with its sizes and dates in the program's locale (Qt formats them in the
// system's, which may be English while everything else is German).
#pragma once

class QFileDialog;

namespace varnel::app::views {

// Makes the file list of `dialog` (Qt's own, not a native one) show sizes and modification
// dates as QLocale() formats them. Main thread.
void formatFileListInProgramLocale(QFileDialog* dialog);

}  // namespace varnel::app::views
