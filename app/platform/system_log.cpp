/*
 * Sends one line, as UTF-8, to syslog at notice level under the user facility.
 */
#include "platform/system_log.h"

#include <syslog.h>

#include <QByteArray>

namespace varnel::app::platform {

void writeSystemLog(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  syslog(LOG_USER | LOG_NOTICE, "%s", bytes.constData());
}

}  // namespace varnel::app::platform
