// What an attachment entry shows: name, symbol, size text and accessible label. Pure rules.
#pragma once

#include <QString>
#include <optional>

#include "bindings/records.h"

namespace varnel::app::views::attachment {

// `attachmentName`, or "Anhang" without one (an empty name stays empty).
QString displayName(const bindings::FfiMessage& message);
// The symbol name for the display name's last extension (case ignored), else "photo" for an
// "image/" MIME type (case-sensitive), else "doc".
QString symbol(const bindings::FfiMessage& message);
// The size as byteCountText gives it ("26 Bytes", "1,2 MB"); none for an absent or negative size.
std::optional<QString> sizeText(const bindings::FfiMessage& message);
// "Datei öffnen: " + name, then ", " + size text when there is one.
QString accessibleLabel(const bindings::FfiMessage& message);

}  // namespace varnel::app::views::attachment
