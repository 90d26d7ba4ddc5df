// The core this program runs with: the shared library loaded at run time (it is not a start-up
// dependency of the program, so the dynamic linker does not load it and its own dependencies
// before main), its exported entries looked up by name, and the checksums this build expects, in
// the order the load check compares them.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bindings/core_library.h"
#include "bindings/fatal.h"
#include "varnel/core.h"
#include "varnel/interface_checksum.h"

#define VARNEL_APP_NAME2_(symbol) #symbol
#define VARNEL_APP_NAME_(symbol) VARNEL_APP_NAME2_(symbol)
#define VARNEL_APP_IGNORE_ARG_(name, type)

namespace varnel::app::bindings {
namespace {

// The core library `file` loaded; its handle is never closed (socket threads may outlive main).
void* loadCore(const char* file) {
  void* loaded = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (loaded == nullptr) {
    const char* reason = dlerror();
    std::string text = "The core library ";
    text += file;
    text += " cannot be loaded: ";
    text += reason != nullptr ? reason : "unknown reason";
    text += ". Reinstall the program.";
    fatalError(text);
  }
  return loaded;
}

// The entry `name` of the core as a pointer of the declared type; null when the core lacks it,
// which the load check then refuses with its own message.
template <typename Fn>
Fn* entry(void* core, const char* name) {
  void* symbol = dlsym(core, name);
  Fn* fn = nullptr;
  static_assert(sizeof fn == sizeof symbol);
  std::memcpy(&fn, &symbol, sizeof fn);
  return fn;
}

template <typename Fn>
void resolve(void* core, Fn*& slot, const char* name) {
  slot = entry<Fn>(core, name);
}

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
std::vector<ChecksumCheck> orderedChecks(void* core) {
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
  using Checksum = uint16_t();
#define VARNEL_APP_CHECKSUM_(symbol) entry<Checksum>(core, VARNEL_APP_NAME_(symbol))
#define VARNEL_APP_CHECK_CTOR_(object_lc, Object, name, args, result, error) \
  add(4, #Object, #name, #Object "." #name,                                  \
      VARNEL_APP_CHECKSUM_(VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name)));
#define VARNEL_APP_CHECK_METHOD_(object_lc, Object, name, args, result, error) \
  add(methodGroup(#Object), #Object, #name, #Object "." #name,                 \
      VARNEL_APP_CHECKSUM_(VARNEL_SYM_CHECKSUM_METHOD(object_lc, name)));
#define VARNEL_APP_CHECK_FUNCTION_(name, args, result, error) \
  add(0, "", #name, #name, VARNEL_APP_CHECKSUM_(VARNEL_SYM_CHECKSUM_FUNCTION(name)));
#define VARNEL_APP_CHECK_LISTENER_(object_lc, Object, name, args, result, error) \
  add(5, #Object, #name, #Object "." #name,                                      \
      VARNEL_APP_CHECKSUM_(VARNEL_SYM_CHECKSUM_METHOD(object_lc, name)));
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

OperationEntries operationsOf(void* core) {
  OperationEntries ops{};
#define VARNEL_APP_RESOLVE_(slot, symbol) resolve(core, slot, VARNEL_APP_NAME_(symbol));
#define VARNEL_APP_OP_CTOR_(object_lc, Object, name, args, result, error) \
  VARNEL_APP_RESOLVE_(ops.ctor_##object_lc##_##name, VARNEL_SYM_CONSTRUCTOR(object_lc, name))
#define VARNEL_APP_OP_METHOD_(object_lc, Object, name, args, result, error) \
  VARNEL_APP_RESOLVE_(ops.object_lc##_##name, VARNEL_SYM_METHOD(object_lc, name))
#define VARNEL_APP_OP_FUNCTION_(name, args, result, error) \
  VARNEL_APP_RESOLVE_(ops.fn_##name, VARNEL_SYM_FUNCTION(name))
#define VARNEL_APP_OP_LISTENER_(object_lc, Object, name, args, result, error)
  VARNEL_INTERFACE(VARNEL_APP_OP_CTOR_, VARNEL_APP_OP_METHOD_, VARNEL_APP_OP_FUNCTION_,
                   VARNEL_APP_OP_LISTENER_, VARNEL_APP_IGNORE_ARG_)
#define VARNEL_APP_OP_OBJECT_(object_lc, Object)                          \
  VARNEL_APP_RESOLVE_(ops.clone_##object_lc, VARNEL_SYM_CLONE(object_lc)) \
  VARNEL_APP_RESOLVE_(ops.free_##object_lc, VARNEL_SYM_FREE(object_lc))
  VARNEL_INTERFACE_OBJECTS(VARNEL_APP_OP_OBJECT_)
  return ops;
}

}  // namespace

CoreLibrary* CoreLibrary::open(const char* file) {
  void* core = loadCore(file);
  CoreEntries entries{};
  resolve(core, entries.bufferFromBytes, "varnel_core_buffer_from_bytes");
  resolve(core, entries.bufferFree, "varnel_core_buffer_free");
  resolve(core, entries.contractVersion, "varnel_core_contract_version");
  resolve(core, entries.initListenerVtable, "varnel_core_init_listener_vtable");
  entries.ops = operationsOf(core);
  auto* library = new CoreLibrary(entries);  // never destroyed: socket threads may outlive main
  library->ownChecks_ = orderedChecks(core);
  library->entries_.checksums = library->ownChecks_;
  return library;
}

CoreLibrary& CoreLibrary::linked() {
  static CoreLibrary* library = open(VARNEL_CORE_LIBRARY);
  return *library;
}

const std::vector<ChecksumCheck>& linkedChecksumOrder() {
  static const std::vector<ChecksumCheck> checks = [] {
    const std::span<const ChecksumCheck> linked = CoreLibrary::linked().entries().checksums;
    return std::vector<ChecksumCheck>(linked.begin(), linked.end());
  }();
  return checks;
}

}  // namespace varnel::app::bindings
