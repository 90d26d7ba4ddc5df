// Pure rules of the sign-in views: the account lines of the chooser and the re-sign-in header,
// and the QR drawing's geometry.
#pragma once

#include <QString>

#include "bindings/records.h"

namespace varnel::app::views {

// The account's main line: its user name when present (even empty), else its label.
QString accountMainLine(const bindings::FfiAccount& account);
// The chooser's subtitle: label, " · " and e-mail when the e-mail is present and not empty,
// else the label alone.
QString chooserSubtitle(const bindings::FfiAccount& account);
// Whether the account has an e-mail to sign in with; an empty e-mail counts as none (it could
// never sign in again: the form would send the empty text with no field to fix it).
bool hasSignInEmail(const bindings::FfiAccount& account);
// The re-sign-in header's second line: the e-mail when it counts, else the base URL.
QString reauthSubtitle(const bindings::FfiAccount& account);

// Where a QR code of n modules per side is drawn in a square canvas of `side` points.
struct QrGeometry {
  int module = 1;  // points per module, at least 1
  int total = 0;   // (n + 8) * module: the white square with its quiet zone
  int origin = 0;  // top-left of the square: (side - total) / 2 rounded down (may be negative)
  bool operator==(const QrGeometry&) const = default;
};
QrGeometry qrGeometry(int side, int n);

}  // namespace varnel::app::views
