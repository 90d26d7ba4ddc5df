/*
 * Chooses the lines of text shown for an account and works out where a QR code sits in its square,
 * in pure functions that share no state.
 */
#include "views/signin/signin_texts.h"

#include <algorithm>

namespace varnel::app::views {

namespace {

// Division rounded towards minus infinity (C++ truncates towards zero).
int floorDiv(int a, int b) {
  const int q = a / b;
  // Truncation gives -13 / 2 = -6; the remainder is not zero and the signs differ, so the result
  // becomes -7.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

QString accountMainLine(const bindings::FfiAccount& account) {
  return account.userName ? *account.userName : account.label;
}

QString chooserSubtitle(const bindings::FfiAccount& account) {
  if (account.email && !account.email->isEmpty()) {
    return account.label + QStringLiteral(" \u00b7 ") + *account.email;
  }
  return account.label;
}

bool hasSignInEmail(const bindings::FfiAccount& account) {
  return account.email && !account.email->isEmpty();
}

QString reauthSubtitle(const bindings::FfiAccount& account) {
  return hasSignInEmail(account) ? *account.email : account.baseUrl;
}

QrGeometry qrGeometry(int side, int n) {
  QrGeometry g;
  // For side 180 and n 25, module is 180 / 33 = 5, total 165 and origin 7. For side 20 the
  // quotient 0 is raised to 1, so total 33 overhangs the canvas and origin is -7.
  g.module = std::max(1, floorDiv(side, n + 8));
  g.total = (n + 8) * g.module;
  g.origin = floorDiv(side - g.total, 2);
  return g;
}

}  // namespace varnel::app::views
