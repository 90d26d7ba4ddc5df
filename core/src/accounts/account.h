// One server and agent identity of the account store, and its account key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel::accounts {

struct Account {
  std::string base_url;  // always in the form of normalize_base_url
  std::optional<std::int64_t> user_id;
  std::string label;  // host_label of base_url when the account was made
  std::optional<std::string> user_name;
  std::optional<std::string> email;

  // An account for a sign-in: the address normalised, the label taken from it.
  static Account with_email(std::string_view base_url, std::optional<std::int64_t> user_id,
                            std::optional<std::string> user_name, std::optional<std::string> email);

  // base_url, "#" and the user id in decimal; base_url alone without user id.
  std::string key() const;

  friend bool operator==(const Account&, const Account&) = default;
};

}  // namespace varnel::accounts
