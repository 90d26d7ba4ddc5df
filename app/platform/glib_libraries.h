// The desktop libraries the program calls through GLib (libsecret for the credential store, GIO
// for the network's state), opened on first use rather than with the program: they and what they
// pull in (GObject, GModule, libffi, libmount, ...) would otherwise all load before main().
#pragma once

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <optional>
#include <string>

namespace varnel::app::platform {

// The libsecret entries the credential store uses.
struct SecretLibrary {
  decltype(&secret_password_storev_binary_sync) storeBinary;
  decltype(&secret_password_lookupv_binary_sync) lookupBinary;
  decltype(&secret_password_clearv_sync) clear;
  decltype(&secret_value_new) valueNew;
  decltype(&secret_value_get) valueGet;
  decltype(&secret_value_unref) valueUnref;
  // GIO's, which libsecret loads: tells the bus's own errors.
  decltype(&g_dbus_error_quark) dbusErrorQuark;
};

// The GIO and GObject entries the network monitor uses.
struct GioLibrary {
  decltype(&g_network_monitor_get_default) monitorDefault;
  decltype(&g_network_monitor_get_connectivity) connectivity;
  decltype(&g_object_ref) ref;
  decltype(&g_object_unref) unref;
  decltype(&g_signal_connect_data) connect;
  decltype(&g_signal_handler_disconnect) disconnect;
};

// What opening a library gave: its entries, or why it cannot be used.
template <typename Entries>
struct OpenedLibrary {
  std::optional<Entries> entries;
  // The dynamic loader's message, or the entry the library lacks; empty when it was opened.
  std::string fault;

  const Entries* get() const { return entries ? &*entries : nullptr; }
};

// The library as opened by the first call (concurrent first callers wait for it); it stays
// open. Any thread.
const OpenedLibrary<SecretLibrary>& secretLibrary();
const OpenedLibrary<GioLibrary>& gioLibrary();

}  // namespace varnel::app::platform
