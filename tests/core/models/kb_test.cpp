// Knowledge-base records: articles with tolerant fields, the category tree, list replies.
#include "models/kb.h"

#include <gtest/gtest.h>

#include "net/responses.h"
#include "read_helpers.h"

namespace varnel::models {
namespace {

using net::responses::KBArticlesResponse;
using net::responses::KBCategoriesResponse;
using testing::read_fault;
using testing::read_ok;

// Pins which knowledge-base fields forgive odd input and which reject it, for articles, nested
// categories and the list replies around them. Most checks turn literal JSON into a record or a
// fault text through the shared helpers. The last test skips the text stage and hands json::read a
// tree built in memory, to show that the depth guard does not depend on parsing.
TEST(KBArticle, MinimalAndTolerantFields) {
  EXPECT_EQ(read_ok<KBArticle>(R"({"id": 1, "title": "T"})"), (KBArticle{.id = 1, .title = "T"}));

  auto a = read_ok<KBArticle>(R"({"id": "2", "title": "T", "tags": "a, b ,,c",
    "views_count": "12", "helpful_yes": 3, "helpful_no": "many", "relevance": "0.75",
    "visibility": "agent_only", "category_id": null})");
  // Tags sent as one string are split at commas, trimmed, and dropped when empty: "a, b ,,c" gives
  // a, b and c.
  EXPECT_EQ(a.tags, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a.views_count, 12);
  EXPECT_EQ(a.helpful_yes, 3);
  // A count that is not a number becomes unset and does not fail the article.
  EXPECT_EQ(a.helpful_no, std::nullopt);
  EXPECT_EQ(a.relevance, 0.75);
  EXPECT_EQ(a.visibility, KBVisibility::AgentOnly);
  EXPECT_EQ(a.category_id, std::nullopt);

  // In the list form an element that is not a string is skipped and the others are kept.
  EXPECT_EQ(read_ok<KBArticle>(R"({"id": 1, "title": "T", "tags": ["a", 1]})").tags,
            std::vector<std::string>{"a"});
  // Matching is case-sensitive, and unfamiliar text becomes Unknown. Null leaves the field unset,
  // which is a different result.
  EXPECT_EQ(read_ok<KBArticle>(R"({"id": 1, "title": "T", "visibility": "Public"})").visibility,
            KBVisibility::Unknown);
  EXPECT_EQ(read_ok<KBArticle>(R"({"id": 1, "title": "T", "visibility": null})").visibility,
            std::nullopt);
}

TEST(KBArticle, Faults) {
  struct Case {
    const char* json;
    const char* fault;
  };
  // Tolerance has limits: an unfamiliar visibility string is accepted, but a number in its place
  // is a fault. The array form takes from 2 to 10 elements.
  const Case cases[] = {
      {R"({"id": 1})", "missing field `title`"},
      {R"({})", "missing field `id`"},
      {R"({"id": 1, "title": null})", "invalid type: null, expected a string"},
      {R"({"id": 1, "title": "T", "visibility": 1})",
       "invalid type: integer `1`, expected string or map"},
      {"[1]", "invalid length 1, expected struct KBArticle with 10 elements"},
      {R"([1, "T", null, null, null, null, null, null, null, null, null])",
       "invalid length 11, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_fault<KBArticle>(c.json), c.fault) << c.json;
}

TEST(KBCategory, ChildrenNoneEmptyAndNested) {
  // Null leaves children unset, while an empty array gives an empty list, so the two can be told
  // apart afterwards.
  EXPECT_EQ(read_ok<KBCategory>(R"({"id": 1, "name": "A", "children": null})").children,
            std::nullopt);
  EXPECT_EQ(read_ok<KBCategory>(R"({"id": 1, "name": "A", "children": []})").children,
            std::vector<KBCategory>{});
  EXPECT_EQ(read_fault<KBCategory>(R"({"id": 1, "name": "A", "children": [{"id": 2}]})"),
            "missing field `name`");
  EXPECT_EQ(read_fault<KBCategory>(R"({"id": 1, "name": "A", "children": {}})"),
            "invalid type: map, expected a sequence");

  // Object and array forms may be mixed within a tree. The innermost [3, "C", "2"] fills id, name
  // and parent_id by position, and its string "2" becomes the number 2.
  auto tree = read_ok<KBCategory>(R"({"id": 1, "name": "A", "children": [
      {"id": 2, "name": "B", "parent_id": 1, "children": [[3, "C", "2"]]}]})");
  ASSERT_TRUE(tree.children);
  const auto& b = tree.children->at(0);
  ASSERT_TRUE(b.children);
  EXPECT_EQ(b.children->at(0), (KBCategory{.id = 3, .name = "C", .parent_id = 2}));
}

TEST(KBReplies, ListArticlesAndCategories) {
  auto page = read_ok<KBListResponse>(R"({"total": "12", "articles": [{"id": 1, "title": "T"}]})");
  // The total is taken as sent and not checked against the single article listed; the absent page
  // number reads as 0.
  EXPECT_EQ(page.total, 12);
  EXPECT_EQ(page.page, 0);
  EXPECT_EQ(page.articles.size(), 1u);
  EXPECT_EQ(read_ok<KBListResponse>("{}"), KBListResponse{});

  EXPECT_TRUE(read_ok<KBArticlesResponse>("{}").articles.empty());
  EXPECT_EQ(read_fault<KBArticlesResponse>(R"({"articles": null})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_fault<KBArticlesResponse>("null"),
            "invalid type: null, expected struct KBArticlesResponse");
  EXPECT_EQ(read_fault<KBCategoriesResponse>(R"({"categories": [{"id": 1, "name": "A",
      "children": [{"id": 2, "name": 5}]}]})"),
            "invalid type: integer `5`, expected a string");
}

TEST(KBCategory, TreeBuiltOutsideTheTextReaderStillHasADepthLimit) {
  // A value built directly may nest deeper than the text reader allows.
  json::Value tree = {{"id", 0}, {"name", "leaf"}};
  // The tree grows from the leaf outwards, with 4999 wrappers in the end. Moving the subtree
  // avoids copying it in each round, and tree is assigned again before its next use.
  for (int i = 1; i < 5000; ++i) {
    json::Value node = {{"id", i}, {"name", "c"}, {"children", json::Value::array()}};
    node["children"].push_back(std::move(tree));
    tree = std::move(node);
  }
  auto category = json::read<KBCategory>(tree);
  ASSERT_FALSE(category);
  // There is no line or column in this fault, since no text was read.
  EXPECT_EQ(category.error(), "recursion limit exceeded");
}

}  // namespace
}  // namespace varnel::models
