// Chat message records: Message, Attachment, the sender and message kinds, message replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"

namespace varnel::models {

// Unknown stays last and has no text in the reader's list. The order of the others is repeated in
// that list in message.cpp, so change both together.
enum class MessageSender { Customer, Agent, Bot, System, Unknown };
enum class MessageType { Text, Note, Image, File, System, Unknown };

// The case's text ("customer", ..., "unknown").
std::string_view as_text(MessageSender sender);
std::string_view as_text(MessageType type);

// Everything but id is optional, and none is distinct from an empty text or a filesize of 0.
struct Attachment {
  std::int64_t id = 0;
  std::optional<std::string> filename;
  std::optional<std::string> original_name;
  std::optional<std::string> filepath;
  std::optional<std::int64_t> filesize;
  std::optional<std::string> mimetype;
  std::optional<std::string> file_url;

  bool operator==(const Attachment&) const = default;
};

// Owns its attachments and texts, so a copy is independent of the original and of the JSON it was
// read from.
struct Message {
  std::int64_t id = 0;
  std::int64_t session_id = 0;
  // Starts as Unknown rather than a real sender, so a message without a sender is not credited to
  // the customer, the first enumerator.
  MessageSender sender_type = MessageSender::Unknown;
  std::optional<std::int64_t> sender_id;
  std::optional<std::string> sender_name;
  MessageType message_type = MessageType::Unknown;
  std::optional<std::string> body;
  std::vector<Attachment> attachments;
  // Kept as the server's text; it is not parsed into a time here.
  std::optional<std::string> created_at;

  // Compares every member, including the attachments in order, so two copies with the same id but
  // a different body are unequal.
  bool operator==(const Message&) const = default;
};

// Reply of poll_messages.
struct PollMessagesResponse {
  std::vector<Message> messages;

  bool operator==(const PollMessagesResponse&) const = default;
};

// Reply of send_agent_message.
struct SendMessageResponse {
  Message message;

  bool operator==(const SendMessageResponse&) const = default;
};

// Only declared here; the bodies and their instantiations are in message.cpp, so a call with
// another V compiles but does not link.
template <class V>
bool read_into(const V& value, MessageSender& out, std::string& fault);
template <class V>
bool read_into(const V& value, MessageType& out, std::string& fault);
template <class V>
bool read_into(const V& value, Attachment& out, std::string& fault);
template <class V>
bool read_into(const V& value, Message& out, std::string& fault);
template <class V>
bool read_into(const V& value, PollMessagesResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, SendMessageResponse& out, std::string& fault);

}  // namespace varnel::models
