// The cell holding the user interface's listener table, registered once before any socket runs.
#pragma once

#include "varnel/core.h"

namespace varnel::ffi {

// The registered table, or nullptr when none was registered yet.
const FfiWsListenerVtable* listener_vtable() noexcept;

// Stores the table, overwriting an earlier one (what the registration entry does).
void set_listener_vtable(const FfiWsListenerVtable* vtable) noexcept;

}  // namespace varnel::ffi
