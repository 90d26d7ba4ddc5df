// Message bubble rules.
#include "views/conversation/bubble_rules.h"

namespace varnel::app::views {

bool isAgentMessage(const bindings::FfiMessage& message) {
  return message.senderType == QLatin1String("agent");
}

BubbleKind bubbleKind(const bindings::FfiMessage& message) {
  // Tested before the sender, so a note written by an agent is coloured as a note and not as a
  // reply.
  if (message.messageType == QLatin1String("note")) return BubbleKind::note;
  if (isAgentMessage(message)) return BubbleKind::agentReply;
  return BubbleKind::other;
}

bool hasAttachment(const bindings::FfiMessage& message) {
  return message.attachmentUrl.has_value();
}

bool attachmentOnAccent(const bindings::FfiMessage& message) {
  // Goes by the kind and not by the sender: an agent's note is on the trailing side but not on the
  // accent.
  return bubbleKind(message) == BubbleKind::agentReply;
}

std::optional<QString> senderLine(const bindings::FfiMessage& message) {
  // Holds for an agent's notes too, since only the sender type is tested.
  if (isAgentMessage(message)) return std::nullopt;
  return message.senderName;
}

QString bubbleText(const bindings::FfiMessage& message) {
  return message.body.value_or(QStringLiteral("—"));
}

QColor bubbleColor(BubbleKind kind, const QPalette& palette) {
  switch (kind) {
    case BubbleKind::note: {
      QColor yellow(255, 204, 0);
      // Translucent, so the background shows through and the fill works on light and dark palettes
      // alike.
      yellow.setAlphaF(0.25f);
      return yellow;
    }
    case BubbleKind::agentReply:
      // The Active group is named explicitly, so the bubble keeps its colour when the window loses
      // focus; bubbleTextColor does the same for the text.
      return palette.color(QPalette::Active, QPalette::Highlight);
    case BubbleKind::other:
      break;
  }
  QColor gray = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
  gray.setAlphaF(0.2f);
  return gray;
}

QColor bubbleTextColor(BubbleKind kind, const QPalette& palette) {
  if (kind == BubbleKind::agentReply) return Qt::white;
  return palette.color(QPalette::Active, QPalette::Text);
}

}  // namespace varnel::app::views
