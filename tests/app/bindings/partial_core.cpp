// A core library that offers only some of its base entries, loaded by the load check's tests in
// place of the real one. Built once per entry it leaves out (VARNEL_LEAVE_OUT_<entry>).
#include <cstdint>

#include "varnel/core.h"
#include "varnel/interface_table.h"

VARNEL_EXPORT ByteBuffer varnel_core_buffer_from_bytes(ByteView /*bytes*/, CallStatus* /*status*/) {
  return ByteBuffer{0, 0, nullptr};
}

VARNEL_EXPORT void varnel_core_buffer_free(ByteBuffer /*buffer*/, CallStatus* /*status*/) {}

#ifndef VARNEL_LEAVE_OUT_CONTRACT_VERSION
VARNEL_EXPORT uint32_t varnel_core_contract_version(void) {
  return VARNEL_CONTRACT_VERSION;  // only the entry left out is wrong
}
#endif

#ifndef VARNEL_LEAVE_OUT_LISTENER_TABLE
VARNEL_EXPORT void varnel_core_init_listener_vtable(const FfiWsListenerVtable* /*vtable*/) {}
#endif
