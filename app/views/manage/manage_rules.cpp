// Management rules.
#include "views/manage/manage_rules.h"

#include <algorithm>

namespace varnel::app::views {

// Holds the stateless rules behind the management dialogs: their titles, whether a canned text can
// be saved, and the stepping of an order value. The account label joins the title only when there
// are at least two accounts to tell apart.
QString managementTitle(const QString& heading, const QList<bindings::FfiAccount>& accounts,
                        const QString& key) {
  if (accounts.size() < 2) return heading;
  for (const auto& account : accounts) {
    if (account.key == key) return heading + QStringLiteral(" · ") + account.label;
  }
  return heading + QStringLiteral(" · ");
}

bool cannedSavable(const QString& shortcut, const QString& title, const QString& body) {
  return !shortcut.isEmpty() && !title.isEmpty() && !body.isEmpty();
}

bool canStepOrder(int64_t value, int direction) {
  // Any direction not above zero counts as down.
  return direction > 0 ? value < kOrderMax : value > kOrderMin;
}

int64_t stepOrder(int64_t value, int direction) {
  if (!canStepOrder(value, direction)) return value;
  // No overflow: up runs only below kOrderMax, down only above kOrderMin.
  return std::clamp(direction > 0 ? value + 1 : value - 1, kOrderMin, kOrderMax);
}

QString orderText(int64_t value) {
  return QStringLiteral("Reihenfolge: ") + QString::number(value);
}

}  // namespace varnel::app::views
