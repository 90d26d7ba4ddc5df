// The pairing redemption as an interface function, and its entry.
#include <string>
#include <utility>
#include <variant>

#include "ffi/call.h"
#include "ffi/functions.h"
#include "net/api_error.h"
#include "pairing/redeem.h"
#include "varnel/core.h"

namespace varnel::ffi {

std::variant<FfiPairOutcome, FfiApiError> redeem_pairing(std::string_view host,
                                                         std::string_view pairing_id,
                                                         std::string_view server_public_key,
                                                         std::string_view device_name,
                                                         std::string_view platform) {
  // The pairing:: qualifier matters: without it the name would find this function, which takes the
  // same arguments, and call itself without end.
  auto result = pairing::redeem_pairing(host, pairing_id, server_public_key, device_name, platform);
  if (!result) return FfiApiError::from(std::move(result).error());
  // outcome refers into result, which lives until the return, so its strings can be moved out
  // instead of copied.
  pairing::PairOutcome& outcome = result.value();
  return FfiPairOutcome{std::move(outcome.token), std::move(outcome.expires_at), outcome.token_id,
                        std::move(outcome.user_name), std::move(outcome.base_url)};
}

}  // namespace varnel::ffi

using namespace varnel::ffi;

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(redeem_pairing)(ByteBuffer host, ByteBuffer pairing_id,
                                                             ByteBuffer server_public_key,
                                                             ByteBuffer device_name,
                                                             ByteBuffer platform,
                                                             CallStatus* call_status) {
  // All five arguments are wrapped before the first is lifted, so a lift that fails finds none of
  // the others still unwrapped. The lambda uses the wrappers by reference.
  ArgBuffer host_arg(host);
  ArgBuffer pairing_id_arg(pairing_id);
  ArgBuffer key_arg(server_public_key);
  ArgBuffer device_name_arg(device_name);
  ArgBuffer platform_arg(platform);
  return call_declared<ByteBuffer, FfiApiError>(
      "redeem_pairing", call_status, [&]() -> std::variant<ByteBuffer, FfiApiError> {
        // redeem_pairing takes views, so the lifted texts are kept in named strings that live
        // until it has returned.
        std::string h = lift_string(host_arg, "host");
        std::string id = lift_string(pairing_id_arg, "pairing_id");
        std::string key = lift_string(key_arg, "server_public_key");
        std::string device = lift_string(device_name_arg, "device_name");
        std::string plat = lift_string(platform_arg, "platform");
        auto outcome = redeem_pairing(h, id, key, device, plat);
        // get_if gives null unless the error alternative is held, so the std::get below cannot
        // throw.
        if (auto* error = std::get_if<FfiApiError>(&outcome)) return std::move(*error);
        return lower_to_buffer(std::get<FfiPairOutcome>(outcome));
      });
}
