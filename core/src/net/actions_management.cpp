// Canned-response and department actions.
#include "net/action_support.h"

namespace varnel::net {

using detail::member;
using detail::nothing;
using Json = nlohmann::json;

// Reads the full reply record first and then moves its list out, so a reading fault anywhere in
// the record fails the call.
ApiResult<std::vector<models::CannedResponse>> ApiClient::list_canned() const {
  return member(
      get<responses::CannedListResponse>("list_canned"), [](auto& r) -> auto& { return r.canned; });
}

// Returns the id found in the reply, not the argument. Callers should go on with the returned id,
// since the two are not compared here.
ApiResult<std::int64_t> ApiClient::save_canned(std::int64_t id, std::string_view shortcut,
                                               std::string_view title, std::string_view body,
                                               std::string_view category) const {
  return member(
      post<responses::SaveIdResponse>("save_canned", Json{{"id", id},
                                                          {"shortcut", shortcut},
                                                          {"title", title},
                                                          {"body", body},
                                                          {"category", category}}),
      [](auto& r) -> auto& { return r.id; });
}

// Reports only whether the envelope was a success; a list the caller already holds must be updated
// or fetched again.
ApiResult<void> ApiClient::delete_canned(std::int64_t id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "delete_canned", {},
                                      Json{{"id", id}}, true));
}

ApiResult<std::vector<models::Department>> ApiClient::list_departments() const {
  return member(
      get<responses::DepartmentsListResponse>("list_departments"),
      [](auto& r) -> auto& { return r.departments; });
}

// Sends the complete set of fields on each call, so a caller changing one of them must pass the
// current values of the others too.
ApiResult<std::int64_t> ApiClient::save_department(std::int64_t id, std::string_view name,
                                                   std::string_view description, bool is_active,
                                                   std::int64_t sort_order,
                                                   bool auto_assign) const {
  // The two flags go out as the integers 1 and 0.
  const Json body{{"id", id},
                  {"name", name},
                  {"description", description},
                  {"is_active", std::int64_t{is_active ? 1 : 0}},
                  {"sort_order", sort_order},
                  {"auto_assign", std::int64_t{auto_assign ? 1 : 0}}};
  // As in save_canned, the result is the id from the reply. SaveIdResponse is shared by both, so
  // changing it affects both.
  return member(
      post<responses::SaveIdResponse>("save_department", body),
      [](auto& r) -> auto& { return r.id; });
}

ApiResult<void> ApiClient::delete_department(std::int64_t id) const {
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "delete_department", {},
                                      Json{{"id", id}}, true));
}

// Returns the record whole instead of picking one member from it.
ApiResult<models::DepartmentMembersResponse> ApiClient::list_department_members(
    std::int64_t id) const {
  return post<models::DepartmentMembersResponse>("list_department_members", Json{{"id", id}});
}

ApiResult<void> ApiClient::save_department_members(std::int64_t id,
                                                   std::span<const std::int64_t> user_ids) const {
  // Starts as an explicit array because a default Json is null: an empty span is then sent as []
  // and not as null.
  Json ids = Json::array();
  // Order and duplicates are kept as given. The ids 4 and 9 for department 7 give
  // {"id":7,"user_ids":[4,9]}.
  for (const auto user_id : user_ids) ids.push_back(user_id);
  // The array is moved into the body, so ids must not be used after this call.
  return nothing(call_value_in_module(kSupportModule, HttpMethod::Post, "save_department_members",
                                      {}, Json{{"id", id}, {"user_ids", std::move(ids)}}, true));
}

}  // namespace varnel::net
