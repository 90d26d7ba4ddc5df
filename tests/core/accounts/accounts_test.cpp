/*
 * Exercises the account store in memory: adding, finding, activating and removing accounts. Each
 * account is known by its key, the normalised address plus "#" and the user id, or the bare
 * address without one. Lookups accept either a full key or an address, and an address stands for
 * the first account on that server. Every upsert also makes its account active, so the order of
 * the upserts in a test decides the active key it starts from.
 */
#include "accounts/accounts.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::accounts;

// Goes through with_email, so the address is normalised and the label derived from it. Omitted
// values are nullopt, which upsert treats differently for the name and the e-mail.
Account make(const char* url, std::optional<std::int64_t> user_id,
             std::optional<std::string> user_name = std::nullopt,
             std::optional<std::string> email = std::nullopt) {
  return Account::with_email(url, user_id, std::move(user_name), std::move(email));
}

// Lookups and changes on an empty store report failure and leave it as it was. The text still
// contains both members, with null for the active key.
TEST(Accounts, EmptyStore) {
  Accounts store;
  EXPECT_TRUE(store.accounts().empty());
  EXPECT_FALSE(store.active_key());
  EXPECT_FALSE(store.active());
  EXPECT_FALSE(store.get("https://a"));
  EXPECT_FALSE(store.remove("https://a"));
  EXPECT_FALSE(store.set_active("https://a"));
  EXPECT_EQ(store.to_json(), R"({"accounts":[],"active":null})");
}

TEST(Accounts, UpsertUpgradesAnEntryWithoutUserIdInPlace) {
  Accounts store;
  store.upsert(make("a.example", std::nullopt, "old", "old@example.com"));
  store.upsert(make("other.example", 1));
  store.upsert(make("A.EXAMPLE/", 5, "Ann"));
  ASSERT_EQ(store.accounts().size(), 2u);
  const Account& upgraded = store.accounts()[0];
  EXPECT_EQ(upgraded.key(), "https://a.example#5");
  EXPECT_EQ(upgraded.user_name, "Ann");
  EXPECT_EQ(upgraded.email, "old@example.com");
  EXPECT_EQ(store.active_key(), "https://a.example#5");
  EXPECT_EQ(store.active(), upgraded);
}

TEST(Accounts, UpsertUpdatesTheSameKeyAndAppendsOthers) {
  Accounts store;
  store.upsert(make("a.example", 5, "Ann", "ann@example.com"));
  store.upsert(make("b.example", 1));
  store.upsert(make("a.example", 5));  // no name clears it; no e-mail keeps it
  ASSERT_EQ(store.accounts().size(), 2u);
  EXPECT_EQ(store.accounts()[0].user_name, std::nullopt);
  EXPECT_EQ(store.accounts()[0].email, "ann@example.com");
  EXPECT_EQ(store.active_key(), "https://a.example#5");

  // Another user id on the same server is a separate account, so it is appended and not merged
  // into #5.
  store.upsert(make("a.example", 6, "Bob", "bob@example.com"));
  EXPECT_EQ(store.all_keys(),
            (std::vector<std::string>{"https://a.example#5", "https://b.example#1",
                                      "https://a.example#6"}));
  EXPECT_EQ(store.active_key(), "https://a.example#6");

  // An upsert without user id over a server known with a user id appends a bare entry.
  store.upsert(make("b.example", std::nullopt));
  EXPECT_EQ(store.accounts().size(), 4u);
  EXPECT_EQ(store.active_key(), "https://b.example");
}

TEST(Accounts, UpsertNormalisesAnAddressGivenUnnormalised) {
  Accounts store;
  // Filling the struct directly bypasses with_email, so upsert itself has to trim, lower the host,
  // drop the slash and add the scheme. The given label is kept and not derived again.
  Account raw{"  HOST.example/ ", 2, "label", std::nullopt, std::nullopt};
  store.upsert(raw);
  EXPECT_EQ(store.all_keys(), std::vector<std::string>{"https://host.example#2"});
  EXPECT_EQ(store.accounts()[0].label, "label");
}

TEST(Accounts, GetBySetActiveByKeyOrAddress) {
  Accounts store;
  store.upsert(make("a.example", 5));
  store.upsert(make("a.example", 6));
  store.upsert(make("b.example", 1));
  EXPECT_EQ(store.get("https://a.example#6")->user_id, 6);
  EXPECT_EQ(store.get("  A.example/")->user_id, 5);  // an address finds the first on that server
  EXPECT_FALSE(store.get("https://a.example#7"));

  // The address matches both #5 and #6 and resolves to the first in the list.
  EXPECT_TRUE(store.set_active("a.example"));
  EXPECT_EQ(store.active_key(), "https://a.example#5");
  EXPECT_FALSE(store.set_active("https://c.example"));
  // A failed set_active leaves the previous choice in place.
  EXPECT_EQ(store.active_key(), "https://a.example#5");
}

TEST(Accounts, Remove) {
  Accounts store;
  store.upsert(make("a.example", 5));
  store.upsert(make("b.example", 1));
  store.upsert(make("c.example", 2));
  ASSERT_EQ(store.active_key(), "https://c.example#2");

  // Removing the active account activates the first remaining one.
  EXPECT_TRUE(store.remove("https://c.example#2"));
  EXPECT_EQ(store.active_key(), "https://a.example#5");
  // Removing another keeps the active key.
  EXPECT_TRUE(store.remove("b.example"));
  EXPECT_EQ(store.active_key(), "https://a.example#5");
  // Nothing is left on that address, so a repeated removal reports false.
  EXPECT_FALSE(store.remove("b.example"));
  EXPECT_TRUE(store.remove("https://a.example#5"));
  EXPECT_TRUE(store.accounts().empty());
  // Removing the last account leaves no first one to activate, so the active key is cleared.
  EXPECT_FALSE(store.active_key());
}

TEST(Accounts, RemoveByAddressTakesEveryEntryWithThatKeyOnly) {
  // Entries with one key that are not adjacent survive reading; removing one removes all.
  auto store = Accounts::from_json(
      R"({"accounts":[{"base_url":"https://a.example","user_id":5,"label":"a"},)"
      R"({"base_url":"https://a.example","user_id":6,"label":"a"},)"
      R"({"base_url":"https://a.example","user_id":5,"label":"a2"}],"active":"https://a.example#6"})");
  ASSERT_EQ(store.accounts().size(), 3u);
  EXPECT_TRUE(store.remove("https://A.example"));
  EXPECT_EQ(store.all_keys(), std::vector<std::string>{"https://a.example#6"});
  EXPECT_EQ(store.active_key(), "https://a.example#6");
}

}  // namespace
