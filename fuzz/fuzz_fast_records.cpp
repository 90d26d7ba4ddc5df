// Differential check of the record reader without a tree: for every record type, random and
// mutated texts read through FastDocument and through the tree give equal records, or the fast
// reader declines and the text's reading (read_text) equals the tree's fault. The same for the
// reply envelope as the typed actions read it, with the text handed over padded and not.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
#include "net/api_client.h"
#include "net/responses.h"

namespace {

using namespace varnel;

// NaN never equals itself and -0.0 equals 0.0: map both to values == tells apart.
void normalise(std::optional<double>& number) {
  if (!number) return;
  if (std::isnan(*number)) {
    *number = 1e308;
  } else if (*number == 0 && std::signbit(*number)) {
    *number = -1e308;
  }
}
void normalise(models::KBArticle& article) {
  normalise(article.relevance);
}
void normalise(models::KBListResponse& page) {
  for (auto& article : page.articles) normalise(article);
}
void normalise(net::responses::KBArticlesResponse& reply) {
  for (auto& article : reply.articles) normalise(article);
}
template <class T>
void normalise(T&) {}

[[noreturn]] void mismatch(const char* what, std::string_view type) {
  std::fprintf(stderr, "%s: %.*s\n", what, int(type.size()), type.data());
  std::abort();
}

template <class T>
void compare(const json::Result<json::Value>& tree, std::string_view text, std::string_view type) {
  std::optional<T> quick;
  json::FastDocument fast;
  if (fast.parse(text)) quick = json::read_fast<T>(fast);
  std::optional<json::Result<T>> reference;
  if (tree) reference.emplace(json::read<T>(*tree));
  if (quick) {
    if (!reference || !*reference) mismatch("fast reader accepted what the tree refuses", type);
    T expected = **reference;
    normalise(*quick);
    normalise(expected);
    if (!(*quick == expected)) mismatch("records differ", type);
  }
  // The public entry: the record, or exactly the tree's fault.
  auto through_text = json::read_text<T>(text);
  const std::string expected_fault =
      !tree ? tree.error() : (*reference ? std::string() : reference->error());
  if (through_text.has_value() != expected_fault.empty()) mismatch("outcome differs", type);
  if (!through_text && through_text.error() != expected_fault) mismatch("fault differs", type);
  if (through_text) {
    T got = *through_text;
    T expected = **reference;
    normalise(got);
    normalise(expected);
    if (!(got == expected)) mismatch("read_text record differs", type);
  }
}

template <class... Records>
void compare_all(const json::Result<json::Value>& tree, std::string_view text) {
  (compare<Records>(tree, text, typeid(Records).name()), ...);
}

// The envelope as the typed actions read it: the same result as the tree's way.
template <class T>
void compare_envelope(const std::string& text, std::string_view type) {
  auto envelope = net::read_envelope<T>(text);
  if (auto via_tree = net::parse_envelope(text); via_tree) {
    auto tree_record = net::read_data<T>(*via_tree);
    if (envelope.has_value() != tree_record.has_value()) mismatch("envelope outcome", type);
    if (envelope) {
      T got = *envelope;
      T expected = *tree_record;
      normalise(got);
      normalise(expected);
      if (!(got == expected)) mismatch("envelope record", type);
    }
    if (!envelope && envelope.error() != tree_record.error()) mismatch("envelope error", type);
  } else if (envelope || envelope.error() != via_tree.error()) {
    mismatch("envelope error", type);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto tree = json::parse(text);

  compare_all<models::SessionStatus, models::MessageSender, models::MessageType, models::Attachment,
              models::Message, models::PollMessagesResponse, models::SendMessageResponse,
              models::CustomerInfo, models::SupportSession, models::GetSessionResponse,
              models::SessionListResponse, models::KBVisibility, models::KBArticle,
              models::KBCategory, models::KBListResponse, models::AgentStatus, models::AgentUser,
              models::AgentPermissions, models::AgentTokenInfo, models::AuthToken,
              models::MeResponse, models::StatusResponse, models::Department,
              models::DepartmentMember, models::DepartmentMembersResponse, models::CannedResponse,
              models::PushConfig, models::AIResponse, models::PairRedeemResponse,
              models::ThemePalette, models::ThemeColors, models::ThemeBrand, models::ThemeConfig,
              net::responses::CustomerHistoryResponse, net::responses::KBArticlesResponse,
              net::responses::KBCategoriesResponse, net::responses::AgentsResponse,
              net::responses::TokensResponse, net::responses::DepartmentsListResponse,
              net::responses::CannedListResponse, net::responses::SaveIdResponse,
              net::responses::UploadInitResponse, net::responses::UploadChunkResponse,
              net::responses::UploadFinalizeResponse>(tree, text);

  // The engine hands its body over with room after it; other callers may not.
  std::string padded = text;
  padded.reserve(text.size() + json::kFastReadPadding);
  for (const std::string* body : {&text, static_cast<const std::string*>(&padded)}) {
    compare_envelope<models::SessionListResponse>(*body, "list");
    compare_envelope<models::GetSessionResponse>(*body, "session");
    compare_envelope<net::responses::KBArticlesResponse>(*body, "articles");
    compare_envelope<models::ThemeConfig>(*body, "theme");
  }
  return 0;
}
