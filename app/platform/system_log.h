// Diagnostic lines for the system log.
#pragma once

#include <QString>

namespace varnel::app::platform {

// Writes one line to syslog, taken literally (never used as a format). Never pass a secret.
void writeSystemLog(const QString& line);

}  // namespace varnel::app::platform
