// Pure rules of the password sign-in: the one-time code's trimming and the attempt id's reuse.
#pragma once

#include <QString>
#include <optional>

namespace varnel::app::model {

// The code as sent: blanks (Unicode space separators) and tabs removed at both ends, line
// breaks and inner blanks kept; none when nothing is left. Pure; any thread.
std::optional<QString> trimmedCode(const QString& code);

// True for the characters trimmedCode removes: tab and the Unicode space separators.
bool isCodeBlank(QChar c);

}  // namespace varnel::app::model
