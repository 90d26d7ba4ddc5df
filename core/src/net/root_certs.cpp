#include "net/root_certs.h"

#include <openssl/pem.h>

#include <mutex>

namespace varnel::net {
namespace {

std::shared_ptr<X509_STORE> own_store(X509_STORE* store) {
  return std::shared_ptr<X509_STORE>(store, [](X509_STORE* s) { X509_STORE_free(s); });
}

// Parses every certificate of the PEM text into a new store; text between them is skipped.
std::shared_ptr<X509_STORE> build_store(const std::string& pem) {
  auto store = own_store(X509_STORE_new());
  if (!store) throw std::bad_alloc();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) throw std::bad_alloc();
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store.get(), cert);  // a duplicate is refused, which is harmless
    X509_free(cert);
  }
  BIO_free(bio);
  return store;
}

struct TrustedRoots {
  std::mutex mutex;
  std::shared_ptr<const std::string> pem = std::make_shared<const std::string>(builtin_root_pem());
  std::shared_ptr<X509_STORE> store;  // built on first use from pem
};

TrustedRoots& roots() {
  static TrustedRoots instance;
  return instance;
}

}  // namespace

std::shared_ptr<const std::string> trusted_root_pem() {
  auto& r = roots();
  std::lock_guard lock(r.mutex);
  return r.pem;
}

std::shared_ptr<X509_STORE> trusted_root_store() {
  auto& r = roots();
  std::lock_guard lock(r.mutex);
  if (!r.store) r.store = build_store(*r.pem);
  return r.store;
}

#ifdef VARNEL_TEST_HOOKS
void add_test_root_pem(std::string_view pem) {
  auto& r = roots();
  std::lock_guard lock(r.mutex);
  auto next = std::make_shared<std::string>(*r.pem);
  if (!next->empty() && next->back() != '\n') next->push_back('\n');
  next->append(pem);
  r.pem = std::move(next);
  // Contexts made from now on trust the new authority; those made before keep their store.
  r.store.reset();
}
#endif

}  // namespace varnel::net
