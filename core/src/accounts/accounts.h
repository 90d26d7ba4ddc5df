// The account store: known accounts in insertion order with one of them active.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account.h"

namespace varnel::accounts {

// A plain value without a lock. The active key is absent only when the list is empty and names
// an account of the list otherwise.
class Accounts {
 public:
  Accounts() = default;

  // Reads a stored text; anything unreadable gives the empty store. Repairs the addresses,
  // adjacent entries with the same key and a dangling active key.
  static Accounts from_json(std::string_view text);
  // Compact JSON with the members in record order; absent values as null.
  std::string to_json() const;

  const std::vector<Account>& accounts() const { return accounts_; }
  const std::optional<std::string>& active_key() const { return active_; }

  // The first account with exactly this key, else the first on the server of the address.
  std::optional<Account> get(std::string_view key_or_address) const;
  std::optional<Account> active() const;
  // Makes the account found by `get` active; false (and no change) when none is found.
  bool set_active(std::string_view key_or_address);
  // Removes every account with the key of the one `get` finds; true when one was found.
  bool remove(std::string_view key_or_address);
  // Upgrades an entry without user id on the same server, updates the entry with the same key,
  // or appends; the account becomes active.
  void upsert(Account account);
  std::vector<std::string> all_keys() const;

  friend bool operator==(const Accounts&, const Accounts&) = default;

 private:
  const Account* find(std::string_view key_or_address) const;

  std::vector<Account> accounts_;
  std::optional<std::string> active_;
};

}  // namespace varnel::accounts
