/*
 * Serialises server errors for the interface. An error nests its two-factor state, which nests its
 * approval, and each case number goes out before its payload so that the reader knows what
 * follows.
 */
#include "ffi/api_error.h"

#include "ffi/fault.h"

namespace varnel::ffi {

void Codec<FfiApproval>::write(Writer& w, const FfiApproval& v) {
  w.write_string(v.id);
  w.write_u32(v.number);
  w.write_string(v.number_text);
  w.write_string(v.code);
  w.write_string(v.code_grouped);
  w.write_string(v.qr);
  w.write_u32(v.expires_in);
  w.write_string(v.poll_code);
}

void Codec<FfiTwoFactorState>::write(Writer& w, const FfiTwoFactorState& v) {
  w.write_case(static_cast<std::int32_t>(v.kind));
  if (v.kind == FfiTwoFactorState::Case::Required) {
    w.write_bool(v.approval_available);
  } else if (v.kind == FfiTwoFactorState::Case::ApprovalRequired) {
    // A case number that promises a payload cannot go out without one, so an empty optional raises
    // a Fault.
    if (!v.approval) throw Fault("two-factor state approvalRequired without its approval");
    Codec<FfiApproval>::write(w, *v.approval);
  }
}

void Codec<FfiApiError>::write(Writer& w, const FfiApiError& v) {
  w.write_case(static_cast<std::int32_t>(v.kind));
  if (v.kind == FfiApiError::Case::TwoFactor) {
    if (!v.state) throw Fault("two-factor error without its state");
    Codec<FfiTwoFactorState>::write(w, *v.state);
  }
  // Written for every kind; for TwoFactor it follows the state.
  w.write_string(v.detail);
}

}  // namespace varnel::ffi
