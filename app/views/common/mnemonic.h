// Escaping of outside text for widget texts that Qt would otherwise interpret.
#pragma once

#include <QString>

class QWidget;

namespace varnel::app::views {

// For button, action, tab and tool-button texts: every '&' doubled, so none becomes a mnemonic.
QString escapeMnemonic(const QString& text);

// What a widget shows of a text with mnemonic markers: "&&" is one '&', a single '&' (the
// marker) is dropped.
QString withoutMnemonics(const QString& text);

// For tool tips: Qt guesses rich text in tool tips; this always yields rich text that shows
// `text` literally, line breaks kept.
QString plainToolTip(const QString& text);

// A widget's help text: the tool tip shows `text` literally, and assistive tools read the same
// plain text as the accessible description (they would otherwise read the tool tip's markup).
// An empty text removes both. Main thread.
void setHelpText(QWidget* widget, const QString& text);

}  // namespace varnel::app::views
