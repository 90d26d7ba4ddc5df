// Pure rules of the management dialogs: titles, enabling, the department order's steps.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "bindings/records.h"

namespace varnel::app::views {

// The window title: the heading, followed by " · " and the label of the managed account `key`
// while two or more accounts are stored.
QString managementTitle(const QString& heading, const QList<bindings::FfiAccount>& accounts,
                        const QString& key);

// "Speichern" of a canned response: shortcut, title and text each hold a character (blanks
// count; the category plays no part).
bool cannedSavable(const QString& shortcut, const QString& title, const QString& body);

// The department order's range; a loaded value outside it is kept until stepped.
inline constexpr int64_t kOrderMin = 0;
inline constexpr int64_t kOrderMax = 999;
// Up steps while below the top, down while above the bottom.
bool canStepOrder(int64_t value, int direction);
// One step up (direction > 0) or down, into the range; an impossible step keeps the value.
int64_t stepOrder(int64_t value, int direction);
QString orderText(int64_t value);

}  // namespace varnel::app::views
