/*
 * Forwards the operations of an account store to entries of the core library. A constructor
 * obtains one core reference and keeps it in pointer_; the operations go through call, which gives
 * the entry a fresh clone of that reference, and most then lift the raw answer into Qt types. The
 * destructor gives the kept reference back. The core work runs inside orFatal, so callers have no
 * error to handle: a failure ends the process.
 */
#include "bindings/ffi_accounts.h"

#include "bindings/object_call.h"
#include "bindings/record_converters.h"

namespace varnel::app::bindings {

// Takes over the reference without cloning it and keeps the library's address, so the library must
// outlive the wrapper.
FfiAccounts::FfiAccounts(UnsafeFromRawPointer, VarnelFfiAccounts* pointer, CoreLibrary& library)
    : library_(&library), pointer_(pointer) {}

// With both members null the operations below cannot run; a substitute overrides the ones it is
// asked for.
FfiAccounts::FfiAccounts(NoPointer) : library_(nullptr), pointer_(nullptr) {}

FfiAccounts::FfiAccounts(CoreLibrary& library)
    : FfiAccounts(UnsafeFromRawPointer{}, orFatal([&] {
                    // The parameter is used here because library_ is not set until the delegated
                    // constructor runs.
                    return callFunction(
                        library, nullptr,
                        requireEntry(library.ops().ctor_ffiaccounts_new, "FfiAccounts.new"));
                  }),
                  library) {}

std::shared_ptr<FfiAccounts> FfiAccounts::fromJson(const QString& json, CoreLibrary& library) {
  VarnelFfiAccounts* pointer = orFatal([&] {
    return callFunction(
        library, nullptr,
        requireEntry(library.ops().ctor_ffiaccounts_from_json, "FfiAccounts.from_json"), json);
  });
  return std::make_shared<FfiAccounts>(UnsafeFromRawPointer{}, pointer, library);
}

FfiAccounts::~FfiAccounts() {
  // A NoPointer wrapper owns nothing and its library_ is null too, so this check must come before
  // the first use of library_.
  if (pointer_ == nullptr) return;
  orFatal([&] {
    makeCoreCall(*library_, nullptr, [&](CallStatus* status) {
      requireEntry(library_->ops().free_ffiaccounts, "FfiAccounts.free")(pointer_, status);
    });
  });
}

VarnelFfiAccounts* FfiAccounts::clonePointer() {
  return orFatal([&] {
    return makeCoreCall(*library_, nullptr, [&](CallStatus* status) {
      return requireEntry(library_->ops().clone_ffiaccounts, "FfiAccounts.clone")(pointer_, status);
    });
  });
}

// Every operation of the store is non-throwing: the call and the lift of its result share one
// fatal path.
template <typename Entry, typename... Args>
auto FfiAccounts::call(Entry entry, const char* name, const Args&... args) {
  // requireEntry is evaluated before callMethod is entered, so no clone has been taken yet when an
  // entry is refused.
  return callMethod(
      *library_, nullptr, requireEntry(entry, name), [this] { return clonePointer(); }, args...);
}

std::optional<FfiAccount> FfiAccounts::active() {
  return orFatal([&] {
    return FfiConverter<std::optional<FfiAccount>>::lift(
        *library_, call(library_->ops().ffiaccounts_active, "active"));
  });
}

QList<QString> FfiAccounts::allKeys() {
  return orFatal([&] {
    return FfiConverter<QList<QString>>::lift(
        *library_, call(library_->ops().ffiaccounts_all_keys, "all_keys"));
  });
}

uint32_t FfiAccounts::count() {
  // The raw number is already the result, so nothing is lifted.
  return orFatal([&] { return call(library_->ops().ffiaccounts_count, "count"); });
}

QList<FfiAccount> FfiAccounts::list() {
  return orFatal([&] {
    return FfiConverter<QList<FfiAccount>>::lift(*library_,
                                                 call(library_->ops().ffiaccounts_list, "list"));
  });
}

bool FfiAccounts::remove(const QString& key) {
  return orFatal([&] {
    return FfiConverter<bool>::lift(call(library_->ops().ffiaccounts_remove, "remove", key));
  });
}

bool FfiAccounts::setActive(const QString& key) {
  return orFatal([&] {
    return FfiConverter<bool>::lift(
        call(library_->ops().ffiaccounts_set_active, "set_active", key));
  });
}

QString FfiAccounts::toJson() {
  return orFatal([&] {
    return FfiConverterString::lift(*library_,
                                    call(library_->ops().ffiaccounts_to_json, "to_json"));
  });
}

void FfiAccounts::upsert(const QString& baseUrl, std::optional<int64_t> userId,
                         const std::optional<QString>& userName) {
  orFatal([&] { call(library_->ops().ffiaccounts_upsert, "upsert", baseUrl, userId, userName); });
}

void FfiAccounts::upsertWithEmail(const QString& baseUrl, std::optional<int64_t> userId,
                                  const std::optional<QString>& userName,
                                  const std::optional<QString>& email) {
  orFatal([&] {
    // userName and email have the same type: a swap would compile, so the order has to be kept by
    // hand.
    call(library_->ops().ffiaccounts_upsert_with_email, "upsert_with_email", baseUrl, userId,
         userName, email);
  });
}

}  // namespace varnel::app::bindings
