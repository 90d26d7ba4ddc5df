// Conversion of the request engine's ApiError and the sign-in library's states.
#include <utility>
#include <variant>

#include "ffi/api_error.h"
#include "net/api_error.h"
#include "net/text_codec.h"
#include "varnel/login/two_factor.h"

namespace varnel::ffi {

// Matched by position: number and expires_in share a type, as do the texts, so a swap would
// compile.
FfiApproval FfiApproval::from(const login::Approval& approval) {
  return FfiApproval{approval.id(),         approval.number(),       approval.number_text(),
                     approval.code(),       approval.code_grouped(), approval.qr(),
                     approval.expires_in(), approval.poll_code()};
}

FfiTwoFactorState FfiTwoFactorState::from(const login::TwoFactorState& state) {
  FfiTwoFactorState out;
  // The number is taken over unchanged, so both enums must give each case the same value.
  out.kind = static_cast<Case>(static_cast<std::int32_t>(state.kind()));
  if (out.kind == Case::Required) out.approval_available = state.approval_available();
  // Copied whenever present, whatever the kind; the codec writes it only for ApprovalRequired.
  if (const login::Approval* approval = state.approval())
    out.approval = FfiApproval::from(*approval);
  return out;
}

FfiApiError FfiApiError::from(net::ApiError error) {
  FfiApiError out;
  out.detail = net::utf8_lossy(error.display());
  // The engine's kinds are one lower than the cases here: 1 becomes 2, TwoFactor. Both lists must
  // keep the same order.
  out.kind = static_cast<Case>(static_cast<std::int32_t>(error.kind()) + 1);
  if (const auto* two_factor = error.as<net::ApiError::TwoFactor>()) {
    out.state = FfiTwoFactorState::from(two_factor->state);
  }
  return out;
}

}  // namespace varnel::ffi
