// Fuzzes the strict reading of the stored account store text and its repair rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "accounts/accounts.h"

namespace {

// The active key is absent exactly when the list is empty, and otherwise names an account.
void check_active(const varnel::accounts::Accounts& store) {
  const bool empty = store.accounts().empty();
  if (empty != !store.active_key()) std::abort();
  if (!empty && !store.active()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto store = varnel::accounts::Accounts::from_json(text);
  check_active(store);

  const auto reread = varnel::accounts::Accounts::from_json(store.to_json());
  check_active(reread);
  if (reread.accounts().size() > store.accounts().size()) std::abort();

  if (!store.accounts().empty()) {
    const auto first = store.accounts().front().key();
    if (!store.remove(first)) std::abort();
    check_active(store);
  }
  return 0;
}
