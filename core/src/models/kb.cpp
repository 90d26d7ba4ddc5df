// Readers of the knowledge-base records.
#include "models/kb.h"

namespace varnel::models {

using namespace json;

// Unknown shares the final return with any value outside the enumerators, so the result is never
// an empty view.
std::string_view as_text(KBVisibility visibility) {
  switch (visibility) {
    case KBVisibility::Public:
      return "public";
    case KBVisibility::Internal:
      return "internal";
    case KBVisibility::AgentOnly:
      return "agent_only";
    case KBVisibility::Unknown:
      break;
  }
  return "unknown";
}

template <class V>
bool read_into(const V& value, KBVisibility& out, std::string& fault) {
  // Same texts and order as the enumerators before Unknown; a new visibility has to be added to
  // the enum, to as_text and to this list together.
  return read_enum(value, out, fault, {"public", "internal", "agent_only"});
}

template <class V>
bool read_into(const V& value, KBArticle& out, std::string& fault) {
  using R = KBArticle;
  // visibility is an optional enum, so an article without one (none) differs from one holding
  // Unknown. tags is a plain vector, where missing and empty are the same. The counters are
  // optional to keep 0 views apart from no count.
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<Text>("title", &R::title),
      field<TextOpt>("content", &R::content),
      field<FlexStringVec>("tags", &R::tags),
      field<FlexI64Opt>("category_id", &R::category_id),
      field<EnumOpt<KBVisibility>>("visibility", &R::visibility),
      field<FlexI64Opt>("views_count", &R::views_count),
      field<FlexI64Opt>("helpful_yes", &R::helpful_yes),
      field<FlexI64Opt>("helpful_no", &R::helpful_no),
      field<FlexF64Opt>("relevance", &R::relevance),
  };
  return read_record(value, out, fault, "KBArticle", kFields);
}

// Recursive through "children"; the text reader's nesting limit bounds the depth.
template <class V>
bool read_into(const V& value, KBCategory& out, std::string& fault) {
  using R = KBCategory;
  // Every child passes through this same table, so id and name are required at each level. A level
  // costs two containers, the object and its children array: category n sits at depth 2n - 1, so
  // with kMaxDepth 128 a text read by parse holds at most 64 nested categories (depth 127).
  static constexpr auto kFields = std::tuple{
      required_field<FlexI64>("id", &R::id),
      required_field<Text>("name", &R::name),
      field<FlexI64Opt>("parent_id", &R::parent_id),
      field<ListOpt<Record<KBCategory>>>("children", &R::children),
  };
  return read_record(value, out, fault, "KBCategory", kFields);
}

template <class V>
bool read_into(const V& value, KBListResponse& out, std::string& fault) {
  using R = KBListResponse;
  // No row is required and the numbers start at 0, so a total of 0 can mean either no articles or
  // no total in the reply.
  static constexpr auto kFields = std::tuple{
      field<List<Record<KBArticle>>>("articles", &R::articles),
      field<FlexI64>("total", &R::total),
      field<FlexI64>("page", &R::page),
      field<FlexI64>("per_page", &R::per_page),
      field<FlexI64>("pages", &R::pages),
  };
  return read_record(value, out, fault, "KBListResponse", kFields);
}

VARNEL_JSON_READERS(KBVisibility)
VARNEL_JSON_READERS(KBArticle)
VARNEL_JSON_READERS(KBCategory)
VARNEL_JSON_READERS(KBListResponse)

}  // namespace varnel::models
