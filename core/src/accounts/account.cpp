/*
 * Builds accounts from sign-in data and derives the key that identifies them, taking the label
 * from the address only after it is normalised.
 */
#include "accounts/account.h"

#include "accounts/base_url.h"

namespace varnel::accounts {

Account Account::with_email(std::string_view base_url, std::optional<std::int64_t> user_id,
                            std::optional<std::string> user_name,
                            std::optional<std::string> email) {
  Account account;
  account.base_url = normalize_base_url(base_url);
  account.user_id = user_id;
  account.label = host_label(account.base_url);
  account.user_name = std::move(user_name);
  account.email = std::move(email);
  return account;
}

std::string Account::key() const {
  if (!user_id) return base_url;
  // User id 7 appends "#7", so two users of one server get different keys.
  return base_url + '#' + std::to_string(*user_id);
}

}  // namespace varnel::accounts
