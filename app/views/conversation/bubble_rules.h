// What a message bubble shows: side, kind, colours, sender line and text. Pure rules.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

#include "bindings/records.h"

namespace varnel::app::views {

// The bubble's colour class, in the order the tests run: a note first, then an agent's reply.
enum class BubbleKind { note, agentReply, other };

// An agent's message stands on the trailing side.
bool isAgentMessage(const bindings::FfiMessage& message);
BubbleKind bubbleKind(const bindings::FfiMessage& message);
// The attachment entry replaces the text when the message has an attachment address.
bool hasAttachment(const bindings::FfiMessage& message);
// The entry sits on the accent colour: an agent's reply that is not a note.
bool attachmentOnAccent(const bindings::FfiMessage& message);
// The name above the bubble: others' messages with a sender name (also an empty one).
std::optional<QString> senderLine(const bindings::FfiMessage& message);
// The body verbatim, "—" without one.
QString bubbleText(const bindings::FfiMessage& message);

// Fill and text colours; the accent is the palette's Highlight.
QColor bubbleColor(BubbleKind kind, const QPalette& palette);
QColor bubbleTextColor(BubbleKind kind, const QPalette& palette);

}  // namespace varnel::app::views
