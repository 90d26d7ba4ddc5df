// Settings view rules.
#include "views/settings/settings_rules.h"

namespace varnel::app::views {

QList<QString> statusCodes() {
  return {QStringLiteral("online"), QStringLiteral("away"), QStringLiteral("offline")};
}

// The comparison is exact and case-sensitive, so "Online" as a code is returned unchanged rather
// than matched.
QString statusLabel(const QString& code) {
  if (code == u"online") return QStringLiteral("Online");
  if (code == u"away") return QStringLiteral("Abwesend");
  if (code == u"offline") return QStringLiteral("Offline");
  return code;
}

std::optional<QString> scopeCaptionText(int connectedCount, const QString& scopeLabel) {
  // With fewer than two connected accounts the scope makes no difference, so there is nothing to
  // explain.
  if (connectedCount < 2) return std::nullopt;
  return QStringLiteral("Gilt für ") + scopeLabel +
         QStringLiteral(" — die Auswahl oben links bestimmt das.");
}

QString profileTitle(int storedCount, const QString& resolvedLabel) {
  if (storedCount < 2) return QStringLiteral("Profil");
  return QStringLiteral("Profil · ") + resolvedLabel;
}

// No state counts as not connected.
bool connectionDotLit(const std::optional<model::LinkState>& state) {
  return state && model::isConnected(*state);
}

bool showsPollingNote(const std::optional<model::LinkState>& state) {
  return state && model::pollsInstead(*state);
}

// The label is inserted as it is, markup characters included.
QString logoutHelp(const QString& label) {
  return QStringLiteral("„") + label +
         QStringLiteral("“ abmelden — die übrigen Konten bleiben angemeldet.");
}

bool dividerBelow(const QString& key, const QList<bindings::FfiAccount>& accounts) {
  // The empty check must come first, because constLast needs an element. For keys a, b, c the
  // result is true for a and b and false for c.
  return accounts.isEmpty() || accounts.constLast().key != key;
}

StartCaption startCaption(bool blocked, bool failedOnce) {
  // Tested first, so a blocked start that has also failed once gives blocked.
  if (blocked) return StartCaption::blocked;
  return failedOnce ? StartCaption::failed : StartCaption::none;
}

QString startCaptionText(StartCaption caption) {
  switch (caption) {
    case StartCaption::blocked:
      return QStringLiteral(
          "In den Systemeinstellungen unter „Autostart“ abgeschaltet — dort wieder freigeben.");
    case StartCaption::failed:
      return QStringLiteral("Konnte nicht geändert werden.");
    case StartCaption::none:
      // Leaves the switch for the empty text below.
      break;
  }
  return {};
}

}  // namespace varnel::app::views
