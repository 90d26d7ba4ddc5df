// Exported entries of the interface functions.
#include <cstdint>
#include <string>

#include "ffi/call.h"
#include "ffi/functions.h"
#include "varnel/core.h"

using namespace varnel::ffi;

// Lowering happens inside the lambda, so a throw while building the buffer is raised within
// call_entry, just like one from the function itself.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(core_version)(CallStatus* call_status) {
  return call_entry<ByteBuffer>("core_version", call_status,
                                [] { return lower_string(core_version()); });
}

// Generating the id can throw when the random source fails; that happens inside call_entry, which
// has the status to report to.
VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(login_attempt_new)(CallStatus* call_status) {
  return call_entry<ByteBuffer>("login_attempt_new", call_status,
                                [] { return lower_string(login_attempt_new()); });
}

// Returns a constant through noexcept calls, so it skips call_entry, logs its own name and leaves
// the status untouched.
VARNEL_EXPORT uint64_t VARNEL_SYM_FUNCTION(login_poll_interval_ms)(CallStatus*) {
  log::debug("login_poll_interval_ms");
  return login_poll_interval_ms();
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(login_qr)(ByteBuffer text, CallStatus* call_status) {
  // Created outside the lambda, so it outlives call_entry, and the lambda can read the argument by
  // reference.
  ArgBuffer text_arg(text);
  return call_entry<ByteBuffer>("login_qr", call_status, [&] {
    // Text that cannot be encoded comes back as an absent optional in the returned buffer, not as
    // an error in the status.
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
    // The result is a plain string with no absent form, so a rejected address could only show up
    // as a throw within call_entry.
    return lower_string(normalize_base_url(lift_string(url_arg, "url")));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(parse_pairing_uri)(ByteBuffer uri,
                                                                CallStatus* call_status) {
  ArgBuffer uri_arg(uri);
  return call_entry<ByteBuffer>("parse_pairing_uri", call_status, [&] {
    // A malformed link is an ordinary absent result here, whereas an argument that cannot be
    // lifted throws.
    return lower_to_buffer(parse_pairing_uri(lift_string(uri_arg, "uri")));
  });
}
