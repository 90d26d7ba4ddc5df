/*
 * Pins down the JSON form of the account store: the exact text written, the two layouts accepted
 * on reading, and what becomes of text that is broken or inconsistent. Reading has two outcomes
 * for bad input. A wrong structure or type anywhere gives an empty store, while a well-formed list
 * with a stale active key or neighbouring duplicates is repaired. Most tests feed text to
 * from_json and look at the keys, which are the normalised address plus "#" and the user id when
 * there is one.
 */
#include <gtest/gtest.h>

#include "accounts/accounts.h"

namespace {

using namespace varnel::accounts;

TEST(AccountsJson, WritesTheExactText) {
  Accounts store;
  store.upsert(Account::with_email("a.example:8443/Desk", 5, "Ann \"A\"", "ann@example.com"));
  store.upsert(Account::with_email("b.example", std::nullopt, std::nullopt, std::nullopt));
  store.upsert(Account::with_email("c.example", -2, "Jörg", std::nullopt));
  EXPECT_EQ(store.to_json(),
            R"({"accounts":[)"
            R"({"base_url":"https://a.example:8443/Desk","user_id":5,"label":"a.example:8443",)"
            R"("user_name":"Ann \"A\"","email":"ann@example.com"},)"
            R"({"base_url":"https://b.example","user_id":null,"label":"b.example",)"
            R"("user_name":null,"email":null},)"
            R"({"base_url":"https://c.example","user_id":-2,"label":"c.example",)"
            R"("user_name":"Jörg","email":null}],)"
            R"("active":"https://c.example#-2"})");
  EXPECT_EQ(Accounts::from_json(store.to_json()), store);
}

TEST(AccountsJson, ReadsObjectAndPositionalForms) {
  const auto object =
      Accounts::from_json(R"({"extra":{"x":[1,2]},"active":"https://a.example#5","accounts":[)"
                          R"({"label":"A","base_url":"A.example/","user_id":5,"unknown":true}]})");
  ASSERT_EQ(object.accounts().size(), 1u);
  EXPECT_EQ(object.accounts()[0].base_url, "https://a.example");
  EXPECT_EQ(object.accounts()[0].label, "A");  // kept, not recomputed
  EXPECT_EQ(object.active_key(), "https://a.example#5");

  // In the positional form the outer array holds the list and then the active key. An account is
  // address, user id, label and then optional values: the first stops after the label, the second
  // adds a user name.
  const auto positional = Accounts::from_json(
      R"([[["https://a.example",5,"A"],["https://b.example",null,"B","Bea"]],"https://b.example"])");
  ASSERT_EQ(positional.accounts().size(), 2u);
  EXPECT_EQ(positional.accounts()[1].user_name, "Bea");
  EXPECT_EQ(positional.active_key(), "https://b.example");
}

// Reading is all or nothing: one bad account discards the whole list. The cases include missing or
// repeated members, too few or too many positions, and trailing text. User ids must be JSON
// integers that fit 64 signed bits, so "5", 5.0 and 9223372036854775808, one above the maximum,
// all fail.
TEST(AccountsJson, UnreadableTextGivesTheEmptyStore) {
  const char* cases[] = {
      "",
      "not json",
      "{}",
      "[]",
      "null",
      R"({"accounts":null})",
      R"({"accounts":[{"base_url":"https://a"}]})",
      R"({"accounts":[{"label":"a"}]})",
      R"({"accounts":[{"base_url":"https://a","label":"a","user_id":"5"}]})",
      R"({"accounts":[{"base_url":"https://a","label":"a","user_id":5.0}]})",
      R"({"accounts":[{"base_url":"https://a","label":"a","user_id":9223372036854775808}]})",
      R"({"accounts":[{"base_url":"https://a","label":"a","email":3}]})",
      R"({"accounts":[{"base_url":"https://a","label":"a"}],"active":5})",
      R"({"accounts":[{"base_url":"https://a","label":"a","label":"b"}]})",
      R"({"accounts":[],"accounts":[{"base_url":"https://a","label":"a"}]})",
      R"({"accounts":[{"base_url":"https://a","label":"a"}]} trailing)",
      R"({"accounts":[["https://a",1]]})",
      R"({"accounts":[["https://a",1,"a",null,null,null]]})",
      R"([[["https://a",1,"a"]],null,3])",
      R"({"accounts":["https://a"]})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto store = Accounts::from_json(text);
    EXPECT_TRUE(store.accounts().empty());
    EXPECT_FALSE(store.active_key());
  }
}

TEST(AccountsJson, RepairsOnReading) {
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> keys;
    std::optional<std::string> active;
  } cases[] = {
      {"active names no account but an address",
       R"({"accounts":[{"base_url":"https://a","label":"a","user_id":1},)"
       R"({"base_url":"https://b","label":"b","user_id":2}],"active":" B/ "})",
       {"https://a#1", "https://b#2"},
       "https://b#2"},
      {"active matches nothing",
       R"({"accounts":[{"base_url":"https://a","label":"a","user_id":1},)"
       R"({"base_url":"https://b","label":"b"}],"active":"https://c"})",
       {"https://a#1", "https://b"},
       "https://a#1"},
      {"active absent",
       R"({"accounts":[{"base_url":"https://a","label":"a"}]})",
       {"https://a"},
       "https://a"},
      {"active null",
       R"({"accounts":[{"base_url":"https://a","label":"a"}],"active":null})",
       {"https://a"},
       "https://a"},
      {"empty list", R"({"accounts":[],"active":"https://a"})", {}, std::nullopt},
      {"adjacent same key after normalising",
       R"({"accounts":[{"base_url":"https://A/","label":"first","user_id":1},)"
       R"({"base_url":"a","label":"second","user_id":1},)"
       R"({"base_url":"https://b","label":"b"},)"
       R"({"base_url":"https://a","label":"third","user_id":1}],"active":"https://a#1"})",
       {"https://a#1", "https://b", "https://a#1"},
       "https://a#1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = Accounts::from_json(c.text);
    EXPECT_EQ(store.all_keys(), c.keys);
    EXPECT_EQ(store.active_key(), c.active);
  }
  // The index refers to the last case above and must follow if cases are inserted before it. Of
  // two merged neighbours the earlier one stays, label included.
  const auto deduplicated = Accounts::from_json(cases[5].text);
  EXPECT_EQ(deduplicated.accounts()[0].label, "first");
}

TEST(AccountsJson, MalformedUtf8IsReplacedNotDropped) {
  Accounts store;
  // The byte FF cannot occur in UTF-8. After the round trip it has become EF BF BD, the
  // replacement character, and the rest of the name is intact.
  store.upsert(Account::with_email("a.example", 1, std::string("bad \xff name"), std::nullopt));
  const auto text = store.to_json();
  const auto back = Accounts::from_json(text);
  ASSERT_EQ(back.accounts().size(), 1u);
  EXPECT_EQ(back.accounts()[0].user_name, "bad \xef\xbf\xbd name");
}

// The nesting sits in a member that reading would otherwise skip, so skipping must be bounded too.
// Recursing 100000 levels deep could exhaust the stack, so what counts is that the call returns.
TEST(AccountsJson, DeepNestingIsRefusedWithoutFault) {
  const std::string deep =
      R"({"accounts":[],"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(Accounts::from_json(deep).accounts().empty());
}

}  // namespace
