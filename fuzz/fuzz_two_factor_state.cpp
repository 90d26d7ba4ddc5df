// Fuzzes the two-step sign-in state reader and the attempt id check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "varnel/login/attempt_id.h"
#include "varnel/login/two_factor.h"

namespace {

void check(const std::optional<varnel::login::TwoFactorState>& state) {
  if (!state) return;
  const auto* approval = state->approval();
  const bool wants_approval =
      state->kind() == varnel::login::TwoFactorState::Kind::approvalRequired;
  // An approval must be present exactly when the kind asks for one; either half alone breaks the
  // union.
  if (wants_approval != (approval != nullptr)) std::abort();
  if (approval == nullptr) return;
  // The lengths follow from the parts: number 7 gives "07", eight digits and a space make 9, and
  // "APR" plus 32 digits makes 35.
  if (approval->id().size() != 32 || approval->number() >= 100 || approval->expires_in() > 3600 ||
      approval->number_text().size() != 2 || approval->code_grouped().size() != 9 ||
      approval->poll_code().size() != 35) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The same text is read both as a whole refusal body and as a bare details object.
  check(varnel::login::parse_state_str(text, false));
  check(varnel::login::parse_state_str(text, true));
  if (const auto id = varnel::login::AttemptId::from_string(text)) {
    // An accepted identifier must come back byte for byte.
    if (id->text() != text) std::abort();
  }
  return 0;
}
