// Exported entries of the interface functions.
#include <cstdint>
#include <string>

#include "ffi/call.h"
#include "ffi/functions.h"
#include "varnel/core.h"

using namespace varnel::ffi;

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(core_version)(CallStatus* call_status) {
  return call_entry<ByteBuffer>("core_version", call_status,
                                [] { return lower_string(core_version()); });
}

VARNEL_EXPORT uint64_t VARNEL_SYM_FUNCTION(login_poll_interval_ms)(CallStatus*) {
  log::debug("login_poll_interval_ms");
  return login_poll_interval_ms();
}
