// Escaping of outside text for widget texts that Qt would otherwise interpret.
#pragma once

#include <QString>

namespace varnel::app::views {

// For button, action, tab and tool-button texts: every '&' doubled, so none becomes a mnemonic.
QString escapeMnemonic(const QString& text);

// For tool tips: Qt guesses rich text in tool tips; this always yields rich text that shows
// `text` literally, line breaks kept.
QString plainToolTip(const QString& text);

}  // namespace varnel::app::views
