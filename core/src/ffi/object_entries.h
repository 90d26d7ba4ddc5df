// Defines the clone and free entries of one interface object over its ObjectCell.
#pragma once

#include <exception>

#include "ffi/call.h"
#include "ffi/fault.h"
#include "ffi/object_cell.h"
#include "varnel/core.h"

namespace varnel::ffi {

template <class T, class Handle>
void free_entry(Handle* handle, CallStatus* status) noexcept {
  if (handle == nullptr) {
    try {
      throw Fault("null object pointer passed to free");
    } catch (...) {
      report_fault(status, std::current_exception());
    }
    return;
  }
  release_object<T>(handle);
}

}  // namespace varnel::ffi

// Use once per object, at namespace scope, in the object's entry file.
#define VARNEL_DEFINE_OBJECT_ENTRIES(object_lc, Object, CppType)                                \
  VARNEL_EXPORT Varnel##Object* VARNEL_SYM_CLONE(object_lc)(Varnel##Object * object,            \
                                                            CallStatus*) {                      \
    return ::varnel::ffi::clone_object<CppType>(object);                                        \
  }                                                                                             \
  VARNEL_EXPORT void VARNEL_SYM_FREE(object_lc)(Varnel##Object * object, CallStatus * status) { \
    ::varnel::ffi::free_entry<CppType>(object, status);                                         \
  }
