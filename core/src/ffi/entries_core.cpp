// Exported entries that belong to no object: contract version, checksums, buffers, listener table.
#include <atomic>
#include <cstdint>

#include "ffi/byte_array.h"
#include "ffi/call.h"
#include "ffi/fault.h"
#include "ffi/listener_table.h"
#include "varnel/core.h"
#include "varnel/interface_checksum.h"

namespace varnel::ffi {
namespace {

// Holds only the address, so the table itself must stay alive for as long as listeners may call
// through it.
std::atomic<const FfiWsListenerVtable*> g_listener_vtable{nullptr};

}  // namespace

// The acquire load pairs with the release store in set_listener_vtable: a thread that sees the
// pointer also sees the table contents written before it was stored.
const FfiWsListenerVtable* listener_vtable() noexcept {
  return g_listener_vtable.load(std::memory_order_acquire);
}

void set_listener_vtable(const FfiWsListenerVtable* vtable) noexcept {
  g_listener_vtable.store(vtable, std::memory_order_release);
}

}  // namespace varnel::ffi

using varnel::ffi::ByteArray;

VARNEL_EXPORT uint32_t varnel_core_contract_version(void) {
  return VARNEL_CONTRACT_VERSION;
}

// A failure is written to call_status and the result is then an empty buffer, so a caller has to
// look at the status to tell a fault from an empty input.
VARNEL_EXPORT ByteBuffer varnel_core_buffer_from_bytes(ByteView bytes, CallStatus* call_status) {
  try {
    // Checked before the casts below, where a length of -1 would turn into a huge unsigned size.
    if (bytes.len < 0) throw varnel::ffi::Fault("byte view has a negative length");
    // Comes before the null check, so null data with length 0 is a valid empty view, while null
    // data with length 5 is a fault.
    if (bytes.len == 0) return varnel::ffi::empty_buffer();
    if (bytes.data == nullptr) throw varnel::ffi::Fault("byte view has null data but a length");
    ByteArray array;
    array.reserve(static_cast<std::size_t>(bytes.len));
    array.append(bytes.data, static_cast<std::size_t>(bytes.len));
    // Ownership leaves the array here; the caller hands the buffer back through
    // varnel_core_buffer_free.
    return array.release();
  } catch (...) {
    varnel::ffi::report_fault(call_status, std::current_exception());
  }
  return varnel::ffi::empty_buffer();
}

VARNEL_EXPORT void varnel_core_buffer_free(ByteBuffer buffer, CallStatus* call_status) {
  try {
    // Adopting takes ownership of the buffer, and the array's destructor frees it as the try block
    // ends.
    ByteArray released = ByteArray::adopt(buffer);
  } catch (...) {
    varnel::ffi::report_fault(call_status, std::current_exception());
  }
}

VARNEL_EXPORT void varnel_core_init_listener_vtable(const FfiWsListenerVtable* vtable) {
  varnel::ffi::set_listener_vtable(vtable);
}

// One checksum entry per operation of the table.
#define VARNEL_CHECKSUM_BODY_(object, name)                                          \
  {                                                                                  \
    static constexpr std::uint16_t value = varnel::iface::checksum_of(object, name); \
    return value;                                                                    \
  }
// The value is a static constexpr inside the entry, so it is computed at compile time from the
// stringised object and operation names.
#define VARNEL_DEFINE_CHECKSUM_CONSTRUCTOR_(object_lc, Object, name, args, result, error) \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name)(void)           \
      VARNEL_CHECKSUM_BODY_(#Object, #name)
#define VARNEL_DEFINE_CHECKSUM_METHOD_(object_lc, Object, name, args, result, error) \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_METHOD(object_lc, name)(void)           \
      VARNEL_CHECKSUM_BODY_(#Object, #name)
// Free functions have no object, so an empty object name goes into the checksum.
#define VARNEL_DEFINE_CHECKSUM_FUNCTION_(name, args, result, error) \
  VARNEL_EXPORT uint16_t VARNEL_SYM_CHECKSUM_FUNCTION(name)(void) VARNEL_CHECKSUM_BODY_("", #name)
#define VARNEL_IGNORE_ARG_(name, type)

// The method macro is passed twice, so operations in the fourth group get the same kind of
// checksum entry as methods in the second.
VARNEL_INTERFACE(VARNEL_DEFINE_CHECKSUM_CONSTRUCTOR_, VARNEL_DEFINE_CHECKSUM_METHOD_,
                 VARNEL_DEFINE_CHECKSUM_FUNCTION_, VARNEL_DEFINE_CHECKSUM_METHOD_,
                 VARNEL_IGNORE_ARG_)
