// Department and canned-response records: Department, DepartmentMember,
// DepartmentMembersResponse, CannedResponse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"

namespace varnel::models {

struct Department {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  bool is_active = true;  // the one flag whose absence means true
  std::optional<std::int64_t> sort_order;
  std::optional<bool> auto_assign;

  bool operator==(const Department&) const = default;
};

// An agent in a department reply: a member, or an agent that could become one.
struct DepartmentMember {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email;

  bool operator==(const DepartmentMember&) const = default;
};

// Reply of list_department_members: the current members and every agent to choose from.
struct DepartmentMembersResponse {
  std::vector<DepartmentMember> members;
  std::vector<DepartmentMember> all_agents;

  bool operator==(const DepartmentMembersResponse&) const = default;
};

// A prepared reply text with its shortcut.
struct CannedResponse {
  std::int64_t id = 0;
  std::string shortcut;
  std::string title;
  std::string body;
  std::optional<std::string> category;

  bool operator==(const CannedResponse&) const = default;
};

template <class V>
bool read_into(const V& value, Department& out, std::string& fault);
template <class V>
bool read_into(const V& value, DepartmentMember& out, std::string& fault);
template <class V>
bool read_into(const V& value, DepartmentMembersResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, CannedResponse& out, std::string& fault);

}  // namespace varnel::models
