/*
 * Keeps the list of accounts and the key of the active one in step. Lookup, activation and removal
 * resolve their text through one search, while upserting matches entries by itself. The active
 * account is held as a key, not a pointer, so growth or erasure of the list cannot leave it
 * dangling.
 */
#include "accounts/accounts.h"

#include <algorithm>

#include "accounts/base_url.h"

namespace varnel::accounts {

// Two passes let an exact key anywhere in the list win over an earlier account that merely shares
// the server. The pointer refers into accounts_ and holds only until the list changes.
const Account* Accounts::find(std::string_view key_or_address) const {
  for (const auto& account : accounts_) {
    if (account.key() == key_or_address) return &account;
  }
  const std::string address = normalize_base_url(key_or_address);
  for (const auto& account : accounts_) {
    if (account.base_url == address) return &account;
  }
  return nullptr;
}

std::optional<Account> Accounts::get(std::string_view key_or_address) const {
  const Account* account = find(key_or_address);
  if (account == nullptr) return std::nullopt;
  return *account;
}

std::optional<Account> Accounts::active() const {
  if (!active_) return std::nullopt;
  for (const auto& account : accounts_) {
    if (account.key() == *active_) return account;
  }
  return std::nullopt;
}

bool Accounts::set_active(std::string_view key_or_address) {
  const Account* account = find(key_or_address);
  if (account == nullptr) return false;
  active_ = account->key();
  return true;
}

bool Accounts::remove(std::string_view key_or_address) {
  const Account* account = find(key_or_address);
  if (account == nullptr) return false;
  // Copied out first, because the erase invalidates the pointer.
  const std::string key = account->key();
  std::erase_if(accounts_, [&](const Account& a) { return a.key() == key; });
  if (active_ == key) {
    // The first remaining account takes over; an emptied list leaves no active key.
    active_ = accounts_.empty() ? std::nullopt : std::optional(accounts_.front().key());
  }
  return true;
}

void Accounts::upsert(Account account) {
  account.base_url = normalize_base_url(account.base_url);
  // Taken after normalising, which the key depends on, and before the account is moved from.
  std::string key = account.key();

  if (account.user_id) {
    // The id-less entry is filled in where it stands, so its place in the list is kept and its key
    // gains the user id.
    const auto entry = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) {
      return !a.user_id && a.base_url == account.base_url;
    });
    if (entry != accounts_.end()) {
      entry->user_id = account.user_id;
      entry->label = std::move(account.label);
      entry->user_name = std::move(account.user_name);
      // A missing email keeps the known one, whereas a missing user name clears the old name.
      if (account.email) entry->email = std::move(account.email);
      active_ = std::move(key);
      return;
    }
  }
  const auto entry = std::find_if(accounts_.begin(), accounts_.end(),
                                  [&](const Account& a) { return a.key() == key; });
  if (entry != accounts_.end()) {
    entry->label = std::move(account.label);
    entry->user_name = std::move(account.user_name);
    if (account.email) entry->email = std::move(account.email);
  } else {
    accounts_.push_back(std::move(account));
  }
  active_ = std::move(key);
}

std::vector<std::string> Accounts::all_keys() const {
  std::vector<std::string> keys;
  keys.reserve(accounts_.size());
  for (const auto& account : accounts_) keys.push_back(account.key());
  return keys;
}

}  // namespace varnel::accounts
