// Server records paired with the account they came from: ids collide across servers.
#pragma once

#include <QString>
#include <cstdint>

#include "bindings/records.h"

namespace varnel::app::model {

// One article row: the account it was listed or found on, and the article as the server sent it.
struct AccountArticle {
  QString accountKey;
  bindings::FfiKbArticle article;

  bool operator==(const AccountArticle&) const = default;
};

// The members of one department of one account, with all agents to choose from.
struct DepartmentMembersOf {
  QString accountKey;
  int64_t departmentId = 0;
  bindings::FfiDepartmentMembers members;

  bool operator==(const DepartmentMembersOf&) const = default;
};

}  // namespace varnel::app::model
