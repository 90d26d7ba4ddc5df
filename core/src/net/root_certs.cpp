#include "net/root_certs.h"

#include <mutex>

namespace varnel::net {
namespace {

struct TrustedRoots {
  std::mutex mutex;
  std::shared_ptr<const std::string> pem = std::make_shared<const std::string>(builtin_root_pem());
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

#ifdef VARNEL_TEST_HOOKS
void add_test_root_pem(std::string_view pem) {
  auto& r = roots();
  std::lock_guard lock(r.mutex);
  auto next = std::make_shared<std::string>(*r.pem);
  if (!next->empty() && next->back() != '\n') next->push_back('\n');
  next->append(pem);
  r.pem = std::move(next);
}
#endif

}  // namespace varnel::net
