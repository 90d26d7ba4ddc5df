// The root authorities every TLS connection of the core trusts; the system store is never used.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace varnel::net {

// PEM bundle of public root authorities compiled into the core.
std::string_view builtin_root_pem();

// The PEM text to hand to a TLS client: the built-in bundle, followed in test builds by any
// authority added with add_test_root_pem. Cheap to call; the text is shared, never copied.
std::shared_ptr<const std::string> trusted_root_pem();

// The same authorities as one certificate store, parsed once per process and shared by every
// TLS context (hand it over with SSL_CTX_set1_cert_store). Never null; an unreadable bundle
// gives an empty store, which refuses every peer.
std::shared_ptr<X509_STORE> trusted_root_store();

#ifdef VARNEL_TEST_HOOKS
// Test builds only: also trust this PEM authority (the fake support server's test CA).
void add_test_root_pem(std::string_view pem);
#endif

}  // namespace varnel::net
