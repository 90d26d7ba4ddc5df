// Agent, sign-in and presence records: AgentUser, AgentPermissions, AgentTokenInfo, AuthToken,
// MeResponse, StatusResponse and AgentStatus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"

namespace varnel::models {

enum class AgentStatus { Online, Away, Offline, Unknown };

// The case's text ("online", "away", "offline", "unknown").
std::string_view as_text(AgentStatus status);

struct AgentUser {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> display_name;

  bool operator==(const AgentUser&) const = default;
};

struct AgentPermissions {
  bool chat = false;
  bool assign = false;
  bool manage_chat = false;
  bool kb_view = false;
  bool kb_edit = false;
  bool kb_manage = false;

  bool operator==(const AgentPermissions&) const = default;
};

// One sign-in token issued to one of the agent's devices.
struct AgentTokenInfo {
  std::int64_t id = 0;
  std::string device_name;
  std::string platform;
  std::optional<std::string> last_used_at;
  std::string expires_at;
  std::string created_at;

  bool operator==(const AgentTokenInfo&) const = default;
};

// Result of a password sign-in; `token` is the bearer token.
struct AuthToken {
  std::string token;
  std::string expires_at;
  std::optional<std::int64_t> token_id;
  AgentUser user;

  bool operator==(const AuthToken&) const = default;
};

// Reply of me.
struct MeResponse {
  AgentUser user;
  AgentPermissions permissions;

  bool operator==(const MeResponse&) const = default;
};

// Reply of status_get; an absent status is offline.
struct StatusResponse {
  AgentStatus status = AgentStatus::Offline;

  bool operator==(const StatusResponse&) const = default;
};

template <class V>
bool read_into(const V& value, AgentStatus& out, std::string& fault);
template <class V>
bool read_into(const V& value, AgentUser& out, std::string& fault);
template <class V>
bool read_into(const V& value, AgentPermissions& out, std::string& fault);
template <class V>
bool read_into(const V& value, AgentTokenInfo& out, std::string& fault);
template <class V>
bool read_into(const V& value, AuthToken& out, std::string& fault);
template <class V>
bool read_into(const V& value, MeResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, StatusResponse& out, std::string& fault);

}  // namespace varnel::models
