// Feeds arbitrary bytes to the JSON reader, every record reader and the tolerant decoders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/decoders.h"
#include "json/display_text.h"
#include "json/read.h"
#include "models/agent.h"
#include "models/assistant.h"
#include "models/department.h"
#include "models/kb.h"
#include "models/message.h"
#include "models/pairing.h"
#include "models/push.h"
#include "models/session.h"
#include "models/theme.h"
#include "net/responses.h"

namespace {

using namespace varnel;

// Folds over the comma operator, so the types are read in the order listed. A refusal comes back
// as a value inside the result, so one type that rejects the value does not keep the others from
// running.
template <class... Records>
void read_all(const json::Value& value) {
  (static_cast<void>(json::read<Records>(value)), ...);
}

// The results are dropped on purpose: any answer is acceptable, and only a crash or an escaping
// exception counts as a failure.
void decode_all(const json::Value& value) {
  static_cast<void>(json::flex_i64(value));
  static_cast<void>(json::flex_bool(value));
  static_cast<void>(json::de_flexible_f64_opt(value));
  static_cast<void>(json::de_flexible_string_vec(value));
  static_cast<void>(json::de_display_opt(value));
  static_cast<void>(json::de_list_or_null<models::Attachment>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view covers the raw input without a terminating NUL, so every helper must respect its
  // length.
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // Text-level helpers take any bytes, valid UTF-8 or not.
  static_cast<void>(json::safe_display_text(text));
  // These helpers run before the parse because an input that is not JSON returns early and would
  // otherwise never reach them.
  static_cast<void>(json::trim_unicode_space(text));
  static_cast<void>(json::parse_decimal_float(text));

  auto value = json::parse(text);
  if (!value) return 0;
  // All types get the same value, so a text shaped for one record also exercises how the others
  // refuse it. A new record type is covered here only once it is added to this list.
  read_all<models::SessionStatus, models::MessageSender, models::MessageType, models::Attachment,
           models::Message, models::PollMessagesResponse, models::SendMessageResponse,
           models::CustomerInfo, models::SupportSession, models::GetSessionResponse,
           models::SessionListResponse, models::KBVisibility, models::KBArticle, models::KBCategory,
           models::KBListResponse, models::AgentStatus, models::AgentUser, models::AgentPermissions,
           models::AgentTokenInfo, models::AuthToken, models::MeResponse, models::StatusResponse,
           models::Department, models::DepartmentMember, models::DepartmentMembersResponse,
           models::CannedResponse, models::PushConfig, models::AIResponse,
           models::PairRedeemResponse, models::ThemePalette, models::ThemeColors,
           models::ThemeBrand, models::ThemeConfig, net::responses::CustomerHistoryResponse,
           net::responses::KBArticlesResponse, net::responses::KBCategoriesResponse,
           net::responses::AgentsResponse, net::responses::TokensResponse,
           net::responses::DepartmentsListResponse, net::responses::CannedListResponse,
           net::responses::SaveIdResponse, net::responses::UploadInitResponse,
           net::responses::UploadChunkResponse, net::responses::UploadFinalizeResponse>(*value);
  decode_all(*value);
  // Opens one level, so that the decoders see the elements as well as the container. For [1,"2"]
  // they get the array, then 1, then "2"; deeper containers are passed on whole.
  if (value->is_structured()) {
    for (const auto& element : *value) decode_all(element);
  }
  return 0;
}
