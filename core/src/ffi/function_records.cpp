// Writers of the records the interface functions return.
#include "ffi/functions.h"
#include "ffi/records.h"

namespace varnel::ffi {

// The argument order is the wire order. All 20 fields are strings, so swapping two still compiles
// and merely shows the wrong texts.
void Codec<FfiLoginTexts>::write(Writer& w, const FfiLoginTexts& v) {
  write_fields(w, v.title, v.number_hint, v.waiting, v.approved, v.other_ways, v.qr_hint, v.renew,
               v.use_code, v.use_phone, v.code_field, v.code_hint, v.cancel, v.code_required,
               v.code_invalid, v.setup_incomplete, v.denied, v.expired, v.setup_required,
               v.totp_not_allowed, v.throttled);
}

// The three middle fields are optional, so their absence has to be encoded too; leaving one out
// would shift what follows.
void Codec<FfiPairOutcome>::write(Writer& w, const FfiPairOutcome& v) {
  write_fields(w, v.token, v.expires_at, v.token_id, v.user_name, v.base_url);
}

void Codec<FfiPairingUri>::write(Writer& w, const FfiPairingUri& v) {
  write_fields(w, v.host, v.pairing_id, v.server_public_key);
}

// The size goes first, then the flags row by row.
void Codec<FfiQrMatrix>::write(Writer& w, const FfiQrMatrix& v) {
  write_fields(w, v.size, v.dark);
}

}  // namespace varnel::ffi
