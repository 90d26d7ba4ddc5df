// The core this program is linked with: its exported entries and the checksums this build
// expects, in the order the load check compares them.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/core_library.h"
#include "varnel/core.h"
#include "varnel/interface_checksum.h"

// Operation and checksum entries are weak references: a core library that lacks one resolves
// it to null, and the load check then refuses the core with its own message instead of the
// dynamic linker stopping the program.
#define VARNEL_APP_PRAGMA_(text) _Pragma(#text)
#define VARNEL_APP_WEAK_(symbol) VARNEL_APP_PRAGMA_(weak symbol)
#define VARNEL_APP_WEAK_CTOR_(object_lc, Object, name, args, result, error) \
  VARNEL_APP_WEAK_(VARNEL_SYM_CONSTRUCTOR(object_lc, name))                 \
  VARNEL_APP_WEAK_(VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name))
#define VARNEL_APP_WEAK_METHOD_(object_lc, Object, name, args, result, error) \
  VARNEL_APP_WEAK_(VARNEL_SYM_METHOD(object_lc, name))                        \
  VARNEL_APP_WEAK_(VARNEL_SYM_CHECKSUM_METHOD(object_lc, name))
#define VARNEL_APP_WEAK_FUNCTION_(name, args, result, error) \
  VARNEL_APP_WEAK_(VARNEL_SYM_FUNCTION(name))                \
  VARNEL_APP_WEAK_(VARNEL_SYM_CHECKSUM_FUNCTION(name))
#define VARNEL_APP_WEAK_LISTENER_(object_lc, Object, name, args, result, error) \
  VARNEL_APP_WEAK_(VARNEL_SYM_CHECKSUM_METHOD(object_lc, name))
#define VARNEL_APP_IGNORE_ARG_(name, type)
VARNEL_INTERFACE(VARNEL_APP_WEAK_CTOR_, VARNEL_APP_WEAK_METHOD_, VARNEL_APP_WEAK_FUNCTION_,
                 VARNEL_APP_WEAK_LISTENER_, VARNEL_APP_IGNORE_ARG_)
#define VARNEL_APP_WEAK_OBJECT_(object_lc, Object) \
  VARNEL_APP_WEAK_(VARNEL_SYM_CLONE(object_lc))    \
  VARNEL_APP_WEAK_(VARNEL_SYM_FREE(object_lc))
VARNEL_INTERFACE_OBJECTS(VARNEL_APP_WEAK_OBJECT_)

namespace varnel::app::bindings {
namespace {

// Wrapper-side name of an operation: snake case to camel case, "new" as "init".
std::string camelName(std::string_view name) {
  if (name == "new") return "init";
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

struct OrderedCheck {
  int group;
  std::string object;
  std::string key;
  ChecksumCheck check;
};

// Functions, then the methods of FfiAccounts, FfiClient and FfiWebSocket (each alphabetical),
// then the constructors, then the listener operations in table order.
std::vector<ChecksumCheck> orderedChecks() {
  std::vector<OrderedCheck> all;
  const auto add = [&](int group, std::string_view object, std::string_view name, const char* label,
                       uint16_t (*entry)()) {
    std::string key = group == 5 ? std::string() : camelName(name);
    const uint16_t expected = varnel::iface::checksum_of(object, name);
    all.push_back({group, std::string(object), std::move(key), {label, entry, expected}});
  };
  const auto methodGroup = [](std::string_view object) {
    return object == "FfiAccounts" ? 1 : object == "FfiClient" ? 2 : 3;
  };
#define VARNEL_APP_CHECK_CTOR_(object_lc, Object, name, args, result, error) \
  add(4, #Object, #name, #Object "." #name, VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name));
#define VARNEL_APP_CHECK_METHOD_(object_lc, Object, name, args, result, error) \
  add(methodGroup(#Object), #Object, #name, #Object "." #name,                 \
      VARNEL_SYM_CHECKSUM_METHOD(object_lc, name));
#define VARNEL_APP_CHECK_FUNCTION_(name, args, result, error) \
  add(0, "", #name, #name, VARNEL_SYM_CHECKSUM_FUNCTION(name));
#define VARNEL_APP_CHECK_LISTENER_(object_lc, Object, name, args, result, error) \
  add(5, #Object, #name, #Object "." #name, VARNEL_SYM_CHECKSUM_METHOD(object_lc, name));
  VARNEL_INTERFACE(VARNEL_APP_CHECK_CTOR_, VARNEL_APP_CHECK_METHOD_, VARNEL_APP_CHECK_FUNCTION_,
                   VARNEL_APP_CHECK_LISTENER_, VARNEL_APP_IGNORE_ARG_)
  std::stable_sort(all.begin(), all.end(), [](const OrderedCheck& a, const OrderedCheck& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.group == 4 && a.object != b.object) return a.object < b.object;
    return a.key < b.key;
  });
  std::vector<ChecksumCheck> checks;
  for (const OrderedCheck& item : all) checks.push_back(item.check);
  return checks;
}

OperationEntries linkedOperations() {
  OperationEntries ops{};
#define VARNEL_APP_OP_CTOR_(object_lc, Object, name, args, result, error) \
  ops.ctor_##object_lc##_##name = VARNEL_SYM_CONSTRUCTOR(object_lc, name);
#define VARNEL_APP_OP_METHOD_(object_lc, Object, name, args, result, error) \
  ops.object_lc##_##name = VARNEL_SYM_METHOD(object_lc, name);
#define VARNEL_APP_OP_FUNCTION_(name, args, result, error) \
  ops.fn_##name = VARNEL_SYM_FUNCTION(name);
#define VARNEL_APP_OP_LISTENER_(object_lc, Object, name, args, result, error)
  VARNEL_INTERFACE(VARNEL_APP_OP_CTOR_, VARNEL_APP_OP_METHOD_, VARNEL_APP_OP_FUNCTION_,
                   VARNEL_APP_OP_LISTENER_, VARNEL_APP_IGNORE_ARG_)
#define VARNEL_APP_OP_OBJECT_(object_lc, Object)       \
  ops.clone_##object_lc = VARNEL_SYM_CLONE(object_lc); \
  ops.free_##object_lc = VARNEL_SYM_FREE(object_lc);
  VARNEL_INTERFACE_OBJECTS(VARNEL_APP_OP_OBJECT_)
  return ops;
}

}  // namespace

const std::vector<ChecksumCheck>& linkedChecksumOrder() {
  static const std::vector<ChecksumCheck> checks = orderedChecks();
  return checks;
}

CoreLibrary& CoreLibrary::linked() {
  static CoreLibrary* library = [] {
    CoreEntries entries{};
    entries.bufferFromBytes = varnel_core_buffer_from_bytes;
    entries.bufferFree = varnel_core_buffer_free;
    entries.contractVersion = varnel_core_contract_version;
    entries.initListenerVtable = varnel_core_init_listener_vtable;
    entries.checksums = linkedChecksumOrder();
    entries.ops = linkedOperations();
    return new CoreLibrary(entries);  // never destroyed: socket threads may outlive main
  }();
  return *library;
}

}  // namespace varnel::app::bindings
