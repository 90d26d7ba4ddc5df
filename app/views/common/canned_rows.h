// The canned-response rows the picker and the management list share.
#pragma once

#include <QString>

#include "bindings/records.h"

class QAbstractItemModel;
class QModelIndex;
class QObject;

namespace varnel::app::views {

class AccessibleRows;
class PickerRowDelegate;

// The canned response of a row of the model's list (or of AccessibleRows over it).
bindings::FfiCannedResponse cannedResponseAt(const QModelIndex& index);

// Shortcut (caption, secondary), title (medium) and body (callout, secondary, two lines) of the
// model's canned responses.
PickerRowDelegate* makeCannedRowDelegate(QObject* parent);
// What a row says to assistive tools: title, shortcut and body. Pure.
QString cannedRowText(const bindings::FfiCannedResponse& response);
// The model's canned responses with that text. Main thread.
AccessibleRows* makeCannedRows(QAbstractItemModel* source, QObject* parent);

}  // namespace varnel::app::views
