// Pure rules of the settings view: captions, titles, the connection dot and the dividers.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "bindings/records.h"
#include "model/link_state.h"

namespace varnel::app::views {

// The presence codes offered, in display order, and their labels.
QList<QString> statusCodes();
// The code's label, or the code itself when it has none.
QString statusLabel(const QString& code);

// "Gilt für <scope> — die Auswahl oben links bestimmt das." while two or more accounts are
// connected, else none.
std::optional<QString> scopeCaptionText(int connectedCount, const QString& scopeLabel);

// "Profil" with fewer than two stored accounts, else "Profil · <label>".
QString profileTitle(int storedCount, const QString& resolvedLabel);

// The connection dot is lit (green) only for a link that is up or polled.
bool connectionDotLit(const std::optional<model::LinkState>& state);
// The polling note shows for a link that is polled (polling or unreachable).
bool showsPollingNote(const std::optional<model::LinkState>& state);

// The sign-out button's tool-tip text (plain; escape it before use).
QString logoutHelp(const QString& label);

// An entry is followed by a divider unless its key is the last account's key.
bool dividerBelow(const QString& key, const QList<bindings::FfiAccount>& accounts);

// The start box's caption: the blocked text wins over the failure text; none with neither.
enum class StartCaption { none, blocked, failed };
StartCaption startCaption(bool blocked, bool failedOnce);
QString startCaptionText(StartCaption caption);

}  // namespace varnel::app::views
