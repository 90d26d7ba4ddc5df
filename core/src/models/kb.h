// Knowledge-base records: KBArticle, KBCategory (a tree), KBVisibility, the article page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"

namespace varnel::models {

enum class KBVisibility { Public, Internal, AgentOnly, Unknown };

// The case's text ("public", "internal", "agent_only", "unknown").
std::string_view as_text(KBVisibility visibility);

struct KBArticle {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> content;
  std::vector<std::string> tags;
  std::optional<std::int64_t> category_id;
  std::optional<KBVisibility> visibility;
  std::optional<std::int64_t> views_count;
  std::optional<std::int64_t> helpful_yes;
  std::optional<std::int64_t> helpful_no;
  std::optional<double> relevance;

  bool operator==(const KBArticle&) const = default;
};

// One category owning its whole sub-tree; none and an empty list of children differ.
struct KBCategory {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> parent_id;
  std::optional<std::vector<KBCategory>> children;

  bool operator==(const KBCategory&) const = default;
};

// Reply of kb_list: one page of articles.
struct KBListResponse {
  std::vector<KBArticle> articles;
  std::int64_t total = 0;
  std::int64_t page = 0;
  std::int64_t per_page = 0;
  std::int64_t pages = 0;

  bool operator==(const KBListResponse&) const = default;
};

template <class V>
bool read_into(const V& value, KBVisibility& out, std::string& fault);
template <class V>
bool read_into(const V& value, KBArticle& out, std::string& fault);
template <class V>
bool read_into(const V& value, KBCategory& out, std::string& fault);
template <class V>
bool read_into(const V& value, KBListResponse& out, std::string& fault);

}  // namespace varnel::models
