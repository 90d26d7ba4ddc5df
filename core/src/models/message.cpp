// Readers of the chat message records.
#include "models/message.h"

namespace varnel::models {

using namespace json;

// Each listed sender returns its own literal; Unknown falls to the last line, as does a value cast
// from outside the enum.
std::string_view as_text(MessageSender sender) {
  switch (sender) {
    case MessageSender::Customer:
      return "customer";
    case MessageSender::Agent:
      return "agent";
    case MessageSender::Bot:
      return "bot";
    case MessageSender::System:
      return "system";
    case MessageSender::Unknown:
      break;
  }
  return "unknown";
}

// "system" is also a sender text. The two enums are separate types, so the overload is picked by
// the argument and the texts cannot mix.
std::string_view as_text(MessageType type) {
  switch (type) {
    case MessageType::Text:
      return "text";
    case MessageType::Note:
      return "note";
    case MessageType::Image:
      return "image";
    case MessageType::File:
      return "file";
    case MessageType::System:
      return "system";
    case MessageType::Unknown:
      break;
  }
  return "unknown";
}

template <class V>
bool read_into(const V& value, MessageSender& out, std::string& fault) {
  // Texts in the order of the enumerators, without Unknown. The list names no enumerators, so
  // inserting a sender in the middle of the enum means inserting its text at the same place here.
  return read_enum(value, out, fault, {"customer", "agent", "bot", "system"});
}

template <class V>
bool read_into(const V& value, MessageType& out, std::string& fault) {
  // Five texts for the five enumerators before Unknown, in the same order; keep
  // as_text(MessageType) matching too.
  return read_enum(value, out, fault, {"text", "note", "image", "file", "system"});
}

template <class V>
bool read_into(const V& value, Attachment& out, std::string& fault) {
  using R = Attachment;
  // Only id is required, so code that shows or fetches an attachment must be ready for any name,
  // path, size or URL to be none.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      field<TextOpt>("filename", &R::filename),
      field<TextOpt>("original_name", &R::original_name),
      field<TextOpt>("filepath", &R::filepath),
      field<FlexI64Opt>("filesize", &R::filesize),
      field<TextOpt>("mimetype", &R::mimetype),
      field<TextOpt>("file_url", &R::file_url),
  };
  return read_record(value, out, fault, "Attachment", kFields);
}

template <class V>
bool read_into(const V& value, Message& out, std::string& fault) {
  using R = Message;
  // The two kinds are not required and their members start as Unknown, so a message without them
  // is still a usable record. sender_name and body use DisplayOpt where created_at uses TextOpt,
  // although all three fill an optional string; the descriptors are different types and not
  // interchangeable by default. attachments fills a plain vector, so callers can loop over it
  // without a null check.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<FlexI64>("session_id", &R::session_id),
      field<Enum<MessageSender>>("sender_type", &R::sender_type),
      field<FlexI64Opt>("sender_id", &R::sender_id),
      field<DisplayOpt>("sender_name", &R::sender_name),
      field<Enum<MessageType>>("message_type", &R::message_type),
      field<DisplayOpt>("body", &R::body),
      field<ListOrNull<Attachment>>("attachments", &R::attachments),
      field<TextOpt>("created_at", &R::created_at),
  };
  return read_record(value, out, fault, "Message", kFields);
}

template <class V>
bool read_into(const V& value, PollMessagesResponse& out, std::string& fault) {
  using R = PollMessagesResponse;
  // The list is not required: a poll reply without "messages" and one with an empty list both
  // leave a fresh record with no messages.
  static constexpr auto kFields = std::tuple{
      field<List<Record<Message>>>("messages", &R::messages),
  };
  return read_record(value, out, fault, "PollMessagesResponse", kFields);
}

template <class V>
bool read_into(const V& value, SendMessageResponse& out, std::string& fault) {
  using R = SendMessageResponse;
  // Required because the member is a plain Message: without this a missing message would look like
  // one with id 0.
  static constexpr auto kFields = std::tuple{
      required_field<Record<Message>>("message", &R::message),
  };
  return read_record(value, out, fault, "SendMessageResponse", kFields);
}

// Enums need their line as well as records, since their readers are templates defined in this file
// too.
VARNEL_JSON_READERS(MessageSender)
VARNEL_JSON_READERS(MessageType)
VARNEL_JSON_READERS(Attachment)
VARNEL_JSON_READERS(Message)
VARNEL_JSON_READERS(PollMessagesResponse)
VARNEL_JSON_READERS(SendMessageResponse)

}  // namespace varnel::models
