// FfiAccounts: the account store behind one lock, as an interface object; FfiAccount records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/accounts.h"
#include "ffi/codec.h"
#include "ffi/guarded.h"

namespace varnel::ffi {

// A copy of one account of the store, with its key.
struct FfiAccount {
  std::string base_url;
  std::optional<std::int64_t> user_id;
  std::string label;
  std::optional<std::string> user_name;
  std::optional<std::string> email;
  std::string key;

  static FfiAccount from(const accounts::Account& account);

  bool operator==(const FfiAccount&) const = default;
};

template <>
struct Codec<FfiAccount> {
  static void write(Writer& w, const FfiAccount& v);
};

class FfiAccounts {
 public:
  FfiAccounts() = default;
  // Use Accounts::from_json for a stored text (an unreadable one gives an empty store).
  explicit FfiAccounts(accounts::Accounts store) : store_(std::move(store)) {}

  std::optional<FfiAccount> active();
  std::vector<std::string> all_keys();
  std::uint32_t count();
  std::vector<FfiAccount> list();
  bool remove(std::string_view key);
  bool set_active(std::string_view key);
  std::string to_json();
  void upsert(std::string_view base_url, std::optional<std::int64_t> user_id,
              std::optional<std::string> user_name);
  // The account (normalised address, label from its host) is built before the lock is taken,
  // then upserted; it becomes active.
  void upsert_with_email(std::string_view base_url, std::optional<std::int64_t> user_id,
                         std::optional<std::string> user_name, std::optional<std::string> email);

#ifdef VARNEL_TEST_HOOKS
  Guarded<accounts::Accounts>& store_for_test() {
    return store_;
  }
#endif

 private:
  Guarded<accounts::Accounts> store_;
};

}  // namespace varnel::ffi
