/*
 * Exposes the account store to the interface as plain values. FfiAccounts reaches the store only
 * inside callables passed to the guard's `with`, and what leaves them is a copy, so no caller
 * keeps a reference into guarded data. Accounts go out as FfiAccount records, which the codec
 * writes field by field.
 */
#include "ffi/accounts_object.h"

#include <limits>
#include <utility>

namespace varnel::ffi {

// The values are matched to the fields by position. user_name and email have the same type, so
// swapping them would still compile.
FfiAccount FfiAccount::from(const accounts::Account& account) {
  return FfiAccount{account.base_url,  account.user_id, account.label,
                    account.user_name, account.email,   account.key()};
}

// This order is the record's layout for its reader and must change on both sides together.
void Codec<FfiAccount>::write(Writer& w, const FfiAccount& v) {
  write_value(w, v.base_url);
  write_value(w, v.user_id);
  write_value(w, v.label);
  write_value(w, v.user_name);
  write_value(w, v.email);
  write_value(w, v.key);
}

std::optional<FfiAccount> FfiAccounts::active() {
  // The return type is spelled out because the two returns have different types, which deduction
  // would reject.
  return store_.with([](accounts::Accounts& store) -> std::optional<FfiAccount> {
    if (auto account = store.active()) return FfiAccount::from(*account);
    return std::nullopt;
  });
}

std::vector<std::string> FfiAccounts::all_keys() {
  return store_.with([](accounts::Accounts& store) { return store.all_keys(); });
}

std::uint32_t FfiAccounts::count() {
  return store_.with([](accounts::Accounts& store) {
    const std::size_t size = store.accounts().size();
    // Without this check a size of 4294967296 would be narrowed to 0.
    if (size > std::numeric_limits<std::uint32_t>::max()) throw Fault("too many accounts");
    return static_cast<std::uint32_t>(size);
  });
}

std::vector<FfiAccount> FfiAccounts::list() {
  // The whole list is copied within one `with` call, so it shows the store at a single moment.
  return store_.with([](accounts::Accounts& store) {
    std::vector<FfiAccount> out;
    out.reserve(store.accounts().size());
    for (const auto& account : store.accounts()) out.push_back(FfiAccount::from(account));
    return out;
  });
}

bool FfiAccounts::remove(std::string_view key) {
  return store_.with([key](accounts::Accounts& store) { return store.remove(key); });
}

bool FfiAccounts::set_active(std::string_view key) {
  return store_.with([key](accounts::Accounts& store) { return store.set_active(key); });
}

std::string FfiAccounts::to_json() {
  return store_.with([](accounts::Accounts& store) { return store.to_json(); });
}

void FfiAccounts::upsert(std::string_view base_url, std::optional<std::int64_t> user_id,
                         std::optional<std::string> user_name) {
  // Sharing the longer form keeps a single path for building and storing accounts.
  upsert_with_email(base_url, user_id, std::move(user_name), std::nullopt);
}

void FfiAccounts::upsert_with_email(std::string_view base_url, std::optional<std::int64_t> user_id,
                                    std::optional<std::string> user_name,
                                    std::optional<std::string> email) {
  accounts::Account account =
      accounts::Account::with_email(base_url, user_id, std::move(user_name), std::move(email));
  // Moves the local account into the store; it must not be read after this call.
  store_.with([&account](accounts::Accounts& store) { store.upsert(std::move(account)); });
}

}  // namespace varnel::ffi
