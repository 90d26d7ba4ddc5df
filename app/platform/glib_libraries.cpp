#include "platform/glib_libraries.h"

#include <dlfcn.h>

#include <optional>

namespace varnel::app::platform {

namespace {

template <typename Entry>
bool resolve(void* library, Entry& entry, const char* name) {
  entry = reinterpret_cast<Entry>(dlsym(library, name));
  return entry != nullptr;
}

}  // namespace

const SecretLibrary* secretLibrary() {
  static const std::optional<SecretLibrary> entries = []() -> std::optional<SecretLibrary> {
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    SecretLibrary e{};
    if (!resolve(library, e.storeBinary, "secret_password_storev_binary_sync") ||
        !resolve(library, e.lookupBinary, "secret_password_lookupv_binary_sync") ||
        !resolve(library, e.clear, "secret_password_clearv_sync") ||
        !resolve(library, e.valueNew, "secret_value_new") ||
        !resolve(library, e.valueGet, "secret_value_get") ||
        !resolve(library, e.valueUnref, "secret_value_unref")) {
      return std::nullopt;
    }
    return e;
  }();
  return entries ? &*entries : nullptr;
}

const GioLibrary* gioLibrary() {
  static const std::optional<GioLibrary> entries = []() -> std::optional<GioLibrary> {
    // GObject's entries are found through GIO, which depends on it.
    void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    GioLibrary e{};
    if (!resolve(library, e.monitorDefault, "g_network_monitor_get_default") ||
        !resolve(library, e.connectivity, "g_network_monitor_get_connectivity") ||
        !resolve(library, e.ref, "g_object_ref") || !resolve(library, e.unref, "g_object_unref") ||
        !resolve(library, e.connect, "g_signal_connect_data") ||
        !resolve(library, e.disconnect, "g_signal_handler_disconnect")) {
      return std::nullopt;
    }
    return e;
  }();
  return entries ? &*entries : nullptr;
}

}  // namespace varnel::app::platform
