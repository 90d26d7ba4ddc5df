// Readers of the department and canned-response records.
#include "models/department.h"

namespace varnel::models {

using namespace json;

template <class V>
bool read_into(const V& value, Department& out, std::string& fault) {
  using R = Department;
  // is_active goes into a plain bool that starts as true, while auto_assign goes into an optional
  // and keeps three states: none, false and true. In the same way a sort_order of 0 differs from
  // no sort_order.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<Text>("name", &R::name),
      field<TextOpt>("description", &R::description),
      field<FlexBool>("is_active", &R::is_active),
      field<FlexI64Opt>("sort_order", &R::sort_order),
      field<FlexBoolOpt>("auto_assign", &R::auto_assign),
  };
  return read_record(value, out, fault, "Department", kFields);
}

template <class V>
bool read_into(const V& value, DepartmentMember& out, std::string& fault) {
  using R = DepartmentMember;
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<Text>("name", &R::name),
      field<TextOpt>("email", &R::email),
  };
  return read_record(value, out, fault, "DepartmentMember", kFields);
}

template <class V>
bool read_into(const V& value, DepartmentMembersResponse& out, std::string& fault) {
  using R = DepartmentMembersResponse;
  // Both lists use the same element record, and neither is required. The targets are plain
  // vectors, so a missing list and an empty one look the same to the caller.
  static constexpr auto kFields = std::tuple{
      field<List<Record<DepartmentMember>>>("members", &R::members),
      field<List<Record<DepartmentMember>>>("all_agents", &R::all_agents),
  };
  return read_record(value, out, fault, "DepartmentMembersResponse", kFields);
}

template <class V>
bool read_into(const V& value, CannedResponse& out, std::string& fault) {
  using R = CannedResponse;
  // Only category may be missing; the other four members are plain values with no state for "not
  // given".
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),    required_field<Text>("shortcut", &R::shortcut),
      required_field<Text>("title", &R::title), required_field<Text>("body", &R::body),
      field<TextOpt>("category", &R::category),
  };
  return read_record(value, out, fault, "CannedResponse", kFields);
}

// One line per record read in this file, after the templates they name. Callers see only the
// declarations in the header and rely on these instantiations to link.
VARNEL_JSON_READERS(Department)
VARNEL_JSON_READERS(DepartmentMember)
VARNEL_JSON_READERS(DepartmentMembersResponse)
VARNEL_JSON_READERS(CannedResponse)

}  // namespace varnel::models
