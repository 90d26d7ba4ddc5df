// Session, conversation and knowledge-base actions.
#include "net/action_support.h"

namespace varnel::net {

using detail::member;
using detail::nothing;
using Json = nlohmann::json;

// Values are given unencoded, because the engine form-encodes each name and value; encoding here
// would do it twice. The department is sent for every value, 0 included: "queue" with department 3
// adds list_type=queue and department_id=3 to the URL.
ApiResult<models::SessionListResponse> ApiClient::session_list(std::string_view list_type,
                                                               std::int64_t department_id) const {
  return get<models::SessionListResponse>(
      "session_list",
      {{"list_type", std::string(list_type)}, {"department_id", std::to_string(department_id)}});
}

// Returns the whole record, so the caller gets the session, its messages and has_more from one
// reply.
ApiResult<models::GetSessionResponse> ApiClient::get_session(std::int64_t session_id) const {
  return post<models::GetSessionResponse>("get_session", Json{{"session_id", session_id}});
}

// The client remembers no position between polls. The caller passes after_id each time and has to
// advance it from the messages it received.
ApiResult<std::vector<models::Message>> ApiClient::poll_messages(std::int64_t session_id,
                                                                 std::int64_t after_id) const {
  return member(
      post<models::PollMessagesResponse>("poll_messages",
                                         Json{{"session_id", session_id}, {"after_id", after_id}}),
      [](auto& r) -> auto& { return r.messages; });
}

// The result is the message as the reply describes it, not one put together from the arguments.
ApiResult<models::Message> ApiClient::send_agent_message(std::int64_t session_id,
                                                         std::string_view body,
                                                         std::string_view message_type) const {
  return member(
      post<models::SendMessageResponse>(
          "send_agent_message",
          Json{{"session_id", session_id}, {"body", body}, {"message_type", message_type}}),
      [](auto& r) -> auto& { return r.message; });
}

// Success means only that the status and envelope were good. The reply data is dropped, so a
// caller that needs the session's new state has to fetch it.
ApiResult<void> ApiClient::assign_to_me(std::int64_t session_id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "assign_to_me", {},
                                      Json{{"session_id", session_id}}, true));
}

ApiResult<void> ApiClient::close_session(std::int64_t session_id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "close_session", {},
                                      Json{{"session_id", session_id}}, true));
}

ApiResult<void> ApiClient::transfer(std::int64_t session_id, std::int64_t agent_id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "transfer", {},
                                      Json{{"session_id", session_id}, {"agent_id", agent_id}},
                                      true));
}

ApiResult<responses::CustomerHistoryResponse> ApiClient::customer_history(
    std::int64_t session_id) const {
  return post<responses::CustomerHistoryResponse>("customer_history",
                                                  Json{{"session_id", session_id}});
}

// Unwraps the agent list from its reply record; an error from get passes through member unchanged.
ApiResult<std::vector<models::AgentUser>> ApiClient::list_agents() const {
  return member(
      get<responses::AgentsResponse>("list_agents"), [](auto& r) -> auto& { return r.agents; });
}

ApiResult<models::AIResponse> ApiClient::ai_suggest(std::int64_t session_id) const {
  return post<models::AIResponse>("ai_suggest", Json{{"session_id", session_id}});
}

ApiResult<models::AIResponse> ApiClient::ai_summarize(std::int64_t session_id) const {
  return post<models::AIResponse>("ai_summarize", Json{{"session_id", session_id}});
}

// Shares its reply record with kb_search, so a change to KBArticlesResponse affects both. This one
// sends a session id, the other a search text.
ApiResult<std::vector<models::KBArticle>> ApiClient::kb_articles(std::int64_t session_id) const {
  return member(
      post<responses::KBArticlesResponse>("kb_articles", Json{{"session_id", session_id}}),
      [](auto& r) -> auto& { return r.articles; });
}

// The limit goes out as a JSON number exactly as given, with no range check here.
ApiResult<std::vector<models::KBArticle>> ApiClient::kb_search(std::string_view q,
                                                               std::int64_t limit) const {
  return member(
      post<responses::KBArticlesResponse>("kb_search", Json{{"q", q}, {"limit", limit}}),
      [](auto& r) -> auto& { return r.articles; });
}

ApiResult<models::KBListResponse> ApiClient::kb_list(std::int64_t page, std::int64_t per_page,
                                                     std::int64_t category_id,
                                                     std::string_view status,
                                                     std::string_view search) const {
  // The three numbers are always sent, even when 0. For example, page 1, per_page 20, category 0,
  // an empty status and the search "login" give a body with page, per_page, category_id and
  // search, but no status key.
  Json body{{"page", page}, {"per_page", per_page}, {"category_id", category_id}};
  if (!status.empty()) body["status"] = status;
  if (!search.empty()) body["search"] = search;
  return post<models::KBListResponse>("kb_list", body);
}

// Takes the parsed tree instead of using post, because the reply comes in two shapes and the right
// one is known only after looking at the data.
ApiResult<models::KBArticle> ApiClient::kb_get(std::int64_t id) const {
  auto data =
      call_value_in_module(kSupportModule, HttpMethod::Post, "kb_get", {}, Json{{"id", id}}, true);
  if (!data) return std::move(data).error();
  // Only an object can hold the "article" key. Other data goes straight to read_data, which
  // decides whether it can be read as an article.
  if (data->is_object()) {
    const auto article = data->find("article");
    // The key alone is not enough: with "article" set to null or a text, the outer data is read as
    // the article instead.
    if (article != data->end() && article->is_object())
      return read_data<models::KBArticle>(*article);
  }
  // Handles the flat shape, where the article's fields stand directly in the data.
  return read_data<models::KBArticle>(*data);
}

ApiResult<std::vector<models::KBCategory>> ApiClient::kb_categories() const {
  return member(
      get<responses::KBCategoriesResponse>("kb_categories"),
      [](auto& r) -> auto& { return r.categories; });
}

// helpful goes out as a JSON true or false, unlike the flags of save_department, which are sent as
// 1 and 0.
ApiResult<void> ApiClient::kb_vote(std::int64_t id, bool helpful) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "kb_vote", {},
                                      Json{{"id", id}, {"helpful", helpful}}, true));
}

// Needs the JSON body for the id although nothing is returned; the reply data is dropped once the
// envelope has been checked.
ApiResult<void> ApiClient::kb_increment_views(std::int64_t id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "kb_increment_views", {},
                                      Json{{"id", id}}, true));
}

}  // namespace varnel::net
