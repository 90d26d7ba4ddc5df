// Reading and writing the stored text of the account store.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "accounts/accounts.h"
#include "accounts/base_url.h"

namespace varnel::accounts {
namespace {

using nlohmann::json;

// Any reason the stored text cannot be read; the store then starts empty.
struct Unreadable {};

// The form written by to_json opens three levels: the store, its list and an account.
constexpr std::size_t kMaxDepth = 64;

// Parser callback that refuses a member given twice in one object (the JSON value keeps only the
// last one, which would hide the damage) and nesting far deeper than the store ever writes.
class StrictReading {
 public:
  // Throws to stop the parse, because returning false would only make the parser drop the value
  // and carry on.
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (open_.size() >= kMaxDepth) throw Unreadable{};
        // Arrays push an empty set too, so that each end event pops exactly the level its start
        // opened.
        open_.emplace_back();
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case json::parse_event_t::key:
        // Names are compared within one object only: {"a":{"x":1},"x":2} passes, while
        // {"x":1,"x":2} is refused at the second "x".
        if (open_.empty() || !open_.back().insert(parsed.get<std::string>()).second) {
          throw Unreadable{};
        }
        break;
      case json::parse_event_t::value:
        break;
    }
    return true;
  }

 private:
  std::vector<std::set<std::string>> open_;  // member names of each open object (arrays: none)
};

// A value of another type rejects the whole stored text; nothing is converted to a string.
std::string text(const json& value) {
  if (!value.is_string()) throw Unreadable{};
  return value.get<std::string>();
}

std::optional<std::string> optional_text(const json& value) {
  if (value.is_null()) return std::nullopt;
  return text(value);
}

std::optional<std::int64_t> optional_i64(const json& value) {
  if (value.is_null()) return std::nullopt;
  // Tested before the signed case, because the parser holds non-negative integers as unsigned and
  // is_number_integer is true for them as well. 9223372036854775807 is accepted; one more would
  // not fit the signed type and is refused. Fractions such as 1.5 reach the final throw.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw Unreadable{};
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  throw Unreadable{};
}

// Accepts an account as an object or as an array. In an object, unknown members are ignored and
// user_id, user_name and email may be missing, but base_url and label must be present. The address
// is taken as stored; from_json normalises it later.
Account read_account(const json& value) {
  Account account;
  if (value.is_object()) {
    bool has_base_url = false;
    bool has_label = false;
    for (const auto& [key, member] : value.items()) {
      if (key == "base_url") {
        account.base_url = text(member);
        has_base_url = true;
      } else if (key == "user_id") {
        account.user_id = optional_i64(member);
      } else if (key == "label") {
        account.label = text(member);
        has_label = true;
      } else if (key == "user_name") {
        account.user_name = optional_text(member);
      } else if (key == "email") {
        account.email = optional_text(member);
      }
    }
    if (!has_base_url || !has_label) throw Unreadable{};
    return account;
  }
  // Positional form: [base_url, user_id, label, user_name, email]; trailing optionals may be left
  // off.
  if (!value.is_array() || value.size() < 3 || value.size() > 5) throw Unreadable{};
  account.base_url = text(value[0]);
  account.user_id = optional_i64(value[1]);
  account.label = text(value[2]);
  // With three elements both name and email stay absent; with four only the email does.
  if (value.size() > 3) account.user_name = optional_text(value[3]);
  if (value.size() > 4) account.email = optional_text(value[4]);
  return account;
}

// One unreadable element throws out of the loop, so a list is read completely or not at all.
std::vector<Account> read_account_list(const json& value) {
  if (!value.is_array()) throw Unreadable{};
  std::vector<Account> accounts;
  accounts.reserve(value.size());
  for (const auto& element : value) accounts.push_back(read_account(element));
  return accounts;
}

// The stored values as read, before from_json repairs addresses, duplicates and the active key.
struct StoredStore {
  std::vector<Account> accounts;
  std::optional<std::string> active;
};

StoredStore read_store(const json& value) {
  StoredStore store;
  if (value.is_object()) {
    const auto accounts = value.find("accounts");
    // The list is required, while a missing or null active key is accepted and later replaced by
    // from_json.
    if (accounts == value.end()) throw Unreadable{};
    store.accounts = read_account_list(*accounts);
    if (const auto active = value.find("active"); active != value.end()) {
      store.active = optional_text(*active);
    }
    return store;
  }
  // Positional form: [accounts, active].
  if (!value.is_array() || value.empty() || value.size() > 2) throw Unreadable{};
  store.accounts = read_account_list(value[0]);
  if (value.size() > 1) store.active = optional_text(value[1]);
  return store;
}

nlohmann::ordered_json nullable(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Works in two stages: the text is parsed and checked completely, then the accounts are repaired
// and copied into the store. A failure in the first stage therefore never yields a partly filled
// store.
Accounts Accounts::from_json(std::string_view text) {
  StoredStore stored;
  try {
    const json value = json::parse(text, StrictReading{});
    stored = read_store(value);
  } catch (const Unreadable&) {
    return {};
  } catch (const json::exception&) {
    return {};
  }

  Accounts store;
  std::string previous_key;
  for (auto& account : stored.accounts) {
    // Must come before the key is built, so that two spellings of one address count as the same
    // key.
    account.base_url = normalize_base_url(account.base_url);
    std::string key = account.key();
    // Of adjacent entries with one key only the first stays.
    if (!store.accounts_.empty() && key == previous_key) continue;
    // Holds the key of the last account kept, so the sequence A, A, B, A becomes A, B, A.
    previous_key = std::move(key);
    store.accounts_.push_back(std::move(account));
  }
  // Without accounts a stored active key is dropped, since it could name nothing.
  if (store.accounts_.empty()) return store;

  const auto has_key = [&](const std::string& key) {
    return std::any_of(store.accounts_.begin(), store.accounts_.end(),
                       [&](const Account& a) { return a.key() == key; });
  };
  if (stored.active && has_key(*stored.active)) {
    store.active_ = std::move(stored.active);
  } else {
    // The first account is the fallback when no active key was stored or its address matches no
    // server.
    const Account* chosen = &store.accounts_.front();
    if (stored.active) {
      const std::string address = normalize_base_url(*stored.active);
      for (const auto& account : store.accounts_) {
        if (account.base_url == address) {
          chosen = &account;
          break;
        }
      }
    }
    store.active_ = chosen->key();
  }
  return store;
}

std::string Accounts::to_json() const {
  try {
    // Created explicitly as an array, so that an empty store writes [] and not null, which
    // read_account_list would refuse.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& account : accounts_) {
      nlohmann::ordered_json object;
      object["base_url"] = account.base_url;
      object["user_id"] = account.user_id ? nlohmann::ordered_json(*account.user_id) : nullptr;
      object["label"] = account.label;
      object["user_name"] = nullable(account.user_name);
      object["email"] = nullable(account.email);
      list.push_back(std::move(object));
    }
    nlohmann::ordered_json store;
    store["accounts"] = std::move(list);
    store["active"] = nullable(active_);
    // A malformed byte in a text is replaced rather than failing the write, which would store an
    // empty account list in place of every account.
    return store.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception&) {
    // Has no "accounts" member, so from_json reads it as the empty store.
    return "{}";
  }
}

}  // namespace varnel::accounts
