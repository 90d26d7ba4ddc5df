// Exported entries of the interface functions.
#include <cstdint>
#include <string>
#include <variant>

#include "ffi/call.h"
#include "ffi/functions.h"
#include "varnel/core.h"

using namespace varnel::ffi;

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(core_version)(CallStatus* call_status) {
  return call_entry<ByteBuffer>("core_version", call_status,
                                [] { return lower_string(core_version()); });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(login_attempt_new)(CallStatus* call_status) {
  return call_entry<ByteBuffer>("login_attempt_new", call_status,
                                [] { return lower_string(login_attempt_new()); });
}

VARNEL_EXPORT uint64_t VARNEL_SYM_FUNCTION(login_poll_interval_ms)(CallStatus*) {
  log::debug("login_poll_interval_ms");
  return login_poll_interval_ms();
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(login_qr)(ByteBuffer text, CallStatus* call_status) {
  ArgBuffer text_arg(text);
  return call_entry<ByteBuffer>("login_qr", call_status, [&] {
    return lower_to_buffer(login_qr(lift_string(text_arg, "text")));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(login_texts)(ByteBuffer lang,
                                                          CallStatus* call_status) {
  ArgBuffer lang_arg(lang);
  return call_entry<ByteBuffer>("login_texts", call_status, [&] {
    return lower_to_buffer(login_texts(lift_string(lang_arg, "lang")));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(normalize_base_url)(ByteBuffer url,
                                                                 CallStatus* call_status) {
  ArgBuffer url_arg(url);
  return call_entry<ByteBuffer>("normalize_base_url", call_status, [&] {
    return lower_string(normalize_base_url(lift_string(url_arg, "url")));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(parse_pairing_uri)(ByteBuffer uri,
                                                                CallStatus* call_status) {
  ArgBuffer uri_arg(uri);
  return call_entry<ByteBuffer>("parse_pairing_uri", call_status, [&] {
    return lower_to_buffer(parse_pairing_uri(lift_string(uri_arg, "uri")));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(redeem_pairing)(ByteBuffer host, ByteBuffer pairing_id,
                                                             ByteBuffer server_public_key,
                                                             ByteBuffer device_name,
                                                             ByteBuffer platform,
                                                             CallStatus* call_status) {
  ArgBuffer host_arg(host);
  ArgBuffer pairing_id_arg(pairing_id);
  ArgBuffer key_arg(server_public_key);
  ArgBuffer device_name_arg(device_name);
  ArgBuffer platform_arg(platform);
  return call_declared<ByteBuffer, FfiApiError>(
      "redeem_pairing", call_status, [&]() -> std::variant<ByteBuffer, FfiApiError> {
        std::string h = lift_string(host_arg, "host");
        std::string id = lift_string(pairing_id_arg, "pairing_id");
        std::string key = lift_string(key_arg, "server_public_key");
        std::string device = lift_string(device_name_arg, "device_name");
        std::string plat = lift_string(platform_arg, "platform");
        auto outcome = redeem_pairing(h, id, key, device, plat);
        if (auto* error = std::get_if<FfiApiError>(&outcome)) return std::move(*error);
        return lower_to_buffer(std::get<FfiPairOutcome>(outcome));
      });
}
