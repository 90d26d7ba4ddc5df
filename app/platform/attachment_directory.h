// Where received attachments are kept: the attachment folder inside the user's cache folder.
#pragma once

#include <QString>

namespace varnel::app::platform {

// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache; the temporary folder when there is
// neither), then the application id (the desktop file name, "de.varnel.support" when none is
// set), then "Anhaenge". Computed anew on each call; creates nothing and touches no file.
QString attachmentDirectory();

}  // namespace varnel::app::platform
