// Reply records of the server API actions that wrap lists or ids of other records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "models/agent.h"
#include "models/department.h"
#include "models/kb.h"
#include "models/message.h"
#include "models/session.h"

namespace varnel::net::responses {

// Reply of customer_history.
struct CustomerHistoryResponse {
  std::optional<std::int64_t> customer_id;
  std::vector<models::SupportSession> sessions;

  bool operator==(const CustomerHistoryResponse&) const = default;
};

// Reply of kb_articles and kb_search.
struct KBArticlesResponse {
  std::vector<models::KBArticle> articles;

  bool operator==(const KBArticlesResponse&) const = default;
};

// Reply of kb_categories.
struct KBCategoriesResponse {
  std::vector<models::KBCategory> categories;

  bool operator==(const KBCategoriesResponse&) const = default;
};

// Reply of list_agents.
struct AgentsResponse {
  std::vector<models::AgentUser> agents;

  bool operator==(const AgentsResponse&) const = default;
};

// Reply of auth_tokens.
struct TokensResponse {
  std::vector<models::AgentTokenInfo> tokens;

  bool operator==(const TokensResponse&) const = default;
};

// Reply of list_departments.
struct DepartmentsListResponse {
  std::vector<models::Department> departments;

  bool operator==(const DepartmentsListResponse&) const = default;
};

// Reply of list_canned.
struct CannedListResponse {
  std::vector<models::CannedResponse> canned;

  bool operator==(const CannedListResponse&) const = default;
};

// Reply of save_canned and save_department: the stored record's id (0 when absent).
struct SaveIdResponse {
  std::int64_t id = 0;
  std::optional<std::string> message;

  bool operator==(const SaveIdResponse&) const = default;
};

// Reply of upload_init.
struct UploadInitResponse {
  std::string upload_id;
  std::int64_t chunk_size = 0;
  std::optional<std::int64_t> total_chunks;
  std::optional<std::int64_t> php_upload_limit;

  bool operator==(const UploadInitResponse&) const = default;
};

// Reply of upload_chunk.
struct UploadChunkResponse {
  std::int64_t chunk_index = 0;
  std::optional<std::int64_t> chunk_size;
  std::optional<std::int64_t> received;
  std::optional<std::int64_t> total;
  bool complete = false;

  bool operator==(const UploadChunkResponse&) const = default;
};

// Reply of upload_finalize: the message created for the file, and its attachment.
struct UploadFinalizeResponse {
  models::Message message;
  std::optional<models::Attachment> attachment;

  bool operator==(const UploadFinalizeResponse&) const = default;
};

template <class V>
bool read_into(const V& value, CustomerHistoryResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, KBArticlesResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, KBCategoriesResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, AgentsResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, TokensResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, DepartmentsListResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, CannedListResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, SaveIdResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, UploadInitResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, UploadChunkResponse& out, std::string& fault);
template <class V>
bool read_into(const V& value, UploadFinalizeResponse& out, std::string& fault);

}  // namespace varnel::net::responses
