/*
 * Loads two shared libraries at run time and collects the addresses of the functions the program
 * calls in them. open() does the work for both, while each accessor supplies only the pairs of
 * table member and symbol name. The result sits in a function-local static, so the first call
 * settles success or failure and a failed load is not tried again. Callers have to handle a result
 * without entries.
 */
#include "platform/glib_libraries.h"

#include <dlfcn.h>

#include <type_traits>

namespace varnel::app::platform {

namespace {

// Opens the library `file` and fills in its entries with `resolveAll`, which is handed a
// function that looks one up by name.
template <typename Entries, typename ResolveAll>
OpenedLibrary<Entries> open(const char* file, ResolveAll resolveAll) {
  OpenedLibrary<Entries> opened;
  // RTLD_NOW makes unresolved symbols fail here instead of at some later call; RTLD_LOCAL keeps
  // the library's symbols out of the lookups of libraries loaded afterwards.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror() may return null, which must not be turned into a std::string.
    const char* reason = dlerror();
    opened.fault = reason != nullptr ? reason : std::string(file) + ": cannot be opened";
    return opened;
  }
  Entries entries{};
  std::string missing;
  const auto resolve = [&](auto& entry, const char* name) {
    // `entry` is a reference to a function pointer, so the reference is stripped to get the type
    // to cast to.
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
    if (entry == nullptr && missing.empty()) missing = name;
  };
  resolveAll(entries, resolve);
  // All or nothing: a single absent symbol leaves `entries` unset, so users of the table need not
  // test each pointer.
  if (!missing.empty()) {
    opened.fault = std::string(file) + " lacks " + missing;
    return opened;
  }
  opened.entries = entries;
  return opened;
}

}  // namespace

const OpenedLibrary<SecretLibrary>& secretLibrary() {
  static const OpenedLibrary<SecretLibrary> opened =
      open<SecretLibrary>("libsecret-1.so.0", [](SecretLibrary& e, const auto& resolve) {
        resolve(e.storeBinary, "secret_password_storev_binary_sync");
        resolve(e.lookupBinary, "secret_password_lookupv_binary_sync");
        resolve(e.clear, "secret_password_clearv_sync");
        resolve(e.valueNew, "secret_value_new");
        resolve(e.valueGet, "secret_value_get");
        resolve(e.valueUnref, "secret_value_unref");
        // dlsym() on a library's handle also searches its dependencies, which is how a GIO
        // function is found through libsecret.
        resolve(e.dbusErrorQuark, "g_dbus_error_quark");
      });
  return opened;
}

const OpenedLibrary<GioLibrary>& gioLibrary() {
  // GObject's entries are found through GIO, which depends on it.
  static const OpenedLibrary<GioLibrary> opened =
      open<GioLibrary>("libgio-2.0.so.0", [](GioLibrary& e, const auto& resolve) {
        resolve(e.monitorDefault, "g_network_monitor_get_default");
        resolve(e.connectivity, "g_network_monitor_get_connectivity");
        resolve(e.ref, "g_object_ref");
        resolve(e.unref, "g_object_unref");
        resolve(e.connect, "g_signal_connect_data");
        resolve(e.disconnect, "g_signal_handler_disconnect");
      });
  return opened;
}

}  // namespace varnel::app::platform
