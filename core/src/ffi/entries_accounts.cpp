// Exported entries of FfiAccounts: constructors, clone and free, and its nine methods.
#include <cstdint>
#include <optional>
#include <string>

#include "ffi/accounts_object.h"
#include "ffi/call.h"
#include "ffi/object_entries.h"
#include "varnel/core.h"

using varnel::ffi::ArgBuffer;
using varnel::ffi::call_entry;
using varnel::ffi::FfiAccount;
using varnel::ffi::FfiAccounts;
using varnel::ffi::lift_string;
using varnel::ffi::lift_value;
using varnel::ffi::lower_bool;
using varnel::ffi::lower_string;
using varnel::ffi::lower_to_buffer;
using Self = varnel::ffi::HandedRef<FfiAccounts, VarnelFfiAccounts>;

VARNEL_DEFINE_OBJECT_ENTRIES(ffiaccounts, FfiAccounts, FfiAccounts)

VARNEL_EXPORT VarnelFfiAccounts* VARNEL_SYM_CONSTRUCTOR(ffiaccounts, new)(CallStatus* call_status) {
  // The status pointer goes to call_entry only; the lambda does the work and never touches it. The
  // template argument fixes the entry's return type, which the other entries repeat in the same
  // way.
  return call_entry<VarnelFfiAccounts*>(
      "new", call_status, [] { return varnel::ffi::new_object<VarnelFfiAccounts, FfiAccounts>(); });
}

VARNEL_EXPORT VarnelFfiAccounts* VARNEL_SYM_CONSTRUCTOR(ffiaccounts,
                                                        from_json)(ByteBuffer json,
                                                                   CallStatus* call_status) {
  // Wrapped outside the lambda, so the wrapper exists before any step that can fail and lasts
  // until the entry returns. The lambda may therefore capture it by reference.
  ArgBuffer json_arg(json);
  return call_entry<VarnelFfiAccounts*>("from_json", call_status, [&] {
    std::string text = lift_string(json_arg, "json");
    // The parsed accounts are an argument of new_object, so parsing finishes first; if it throws,
    // no object is created.
    return varnel::ffi::new_object<VarnelFfiAccounts, FfiAccounts>(
        varnel::accounts::Accounts::from_json(text));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(ffiaccounts, active)(VarnelFfiAccounts* object,
                                                                CallStatus* call_status) {
  return call_entry<ByteBuffer>("active", call_status, [&] {
    Self self(object);
    // The return type of active() selects the Codec and with it the bytes the caller has to
    // decode. Changing that type changes the format without any compile error here.
    return lower_to_buffer(self->active());
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(ffiaccounts, all_keys)(VarnelFfiAccounts* object,
                                                                  CallStatus* call_status) {
  return call_entry<ByteBuffer>("all_keys", call_status, [&] {
    Self self(object);
    // The result is lowered before self goes out of scope, since a return expression is evaluated
    // before the lambda's locals are destroyed.
    return lower_to_buffer(self->all_keys());
  });
}

VARNEL_EXPORT uint32_t VARNEL_SYM_METHOD(ffiaccounts, count)(VarnelFfiAccounts* object,
                                                             CallStatus* call_status) {
  return call_entry<uint32_t>("count", call_status, [&] {
    Self self(object);
    return self->count();
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(ffiaccounts, list)(VarnelFfiAccounts* object,
                                                              CallStatus* call_status) {
  return call_entry<ByteBuffer>("list", call_status, [&] {
    Self self(object);
    // A vector is written as its count followed by the items, so an empty one is a count of zero
    // and not an absent value.
    return lower_to_buffer(self->list());
  });
}

VARNEL_EXPORT int8_t VARNEL_SYM_METHOD(ffiaccounts, remove)(VarnelFfiAccounts* object,
                                                            ByteBuffer key,
                                                            CallStatus* call_status) {
  ArgBuffer key_arg(key);
  return call_entry<int8_t>("remove", call_status, [&] {
    // The object reference is taken before the key is read. If either step throws, remove() has
    // not run and the accounts are unchanged by this call.
    Self self(object);
    std::string lifted_key = lift_string(key_arg, "key");
    return lower_bool(self->remove(lifted_key));
  });
}

VARNEL_EXPORT int8_t VARNEL_SYM_METHOD(ffiaccounts, set_active)(VarnelFfiAccounts* object,
                                                                ByteBuffer key,
                                                                CallStatus* call_status) {
  ArgBuffer key_arg(key);
  return call_entry<int8_t>("set_active", call_status, [&] {
    Self self(object);
    std::string lifted_key = lift_string(key_arg, "key");
    // The interface has no bool return, so lower_bool turns the answer into the int8_t that the
    // signature promises.
    return lower_bool(self->set_active(lifted_key));
  });
}

VARNEL_EXPORT ByteBuffer VARNEL_SYM_METHOD(ffiaccounts, to_json)(VarnelFfiAccounts* object,
                                                                 CallStatus* call_status) {
  return call_entry<ByteBuffer>("to_json", call_status, [&] {
    Self self(object);
    // Uses lower_string, the counterpart of the lift_string with which from_json reads its text,
    // and not the Codec route of the other buffer results. Change both sides together or a saved
    // text may no longer load.
    return lower_string(self->to_json());
  });
}

VARNEL_EXPORT void VARNEL_SYM_METHOD(ffiaccounts, upsert)(VarnelFfiAccounts* object,
                                                          ByteBuffer base_url, ByteBuffer user_id,
                                                          ByteBuffer user_name,
                                                          CallStatus* call_status) {
  // All three buffers are wrapped before the first lift, so a failure while reading base_url still
  // leaves user_id and user_name held by their wrappers.
  ArgBuffer base_url_arg(base_url);
  ArgBuffer user_id_arg(user_id);
  ArgBuffer user_name_arg(user_name);
  call_entry<void>("upsert", call_status, [&] {
    Self self(object);
    std::string url = lift_string(base_url_arg, "base_url");
    // An optional number cannot travel as a plain int64_t, so it comes in a buffer: a presence
    // tag, then the value only if the tag is set. The optional name below is read by the same
    // rule.
    auto id = lift_value<std::optional<std::int64_t>>(user_id_arg, "user_id");
    auto name = lift_value<std::optional<std::string>>(user_name_arg, "user_name");
    self->upsert(url, id, std::move(name));
  });
}

VARNEL_EXPORT void VARNEL_SYM_METHOD(ffiaccounts,
                                     upsert_with_email)(VarnelFfiAccounts* object,
                                                        ByteBuffer base_url, ByteBuffer user_id,
                                                        ByteBuffer user_name, ByteBuffer email,
                                                        CallStatus* call_status) {
  ArgBuffer base_url_arg(base_url);
  ArgBuffer user_id_arg(user_id);
  ArgBuffer user_name_arg(user_name);
  ArgBuffer email_arg(email);
  call_entry<void>("upsert_with_email", call_status, [&] {
    // Every argument is lifted before the one call that changes the accounts, so a malformed
    // email, read last, still stops the update as a whole.
    Self self(object);
    std::string url = lift_string(base_url_arg, "base_url");
    auto id = lift_value<std::optional<std::int64_t>>(user_id_arg, "user_id");
    auto name = lift_value<std::optional<std::string>>(user_name_arg, "user_name");
    // An absent email arrives as nullopt, while "" arrives as a present, empty string; both are
    // passed on as they are.
    auto mail = lift_value<std::optional<std::string>>(email_arg, "email");
    self->upsert_with_email(url, id, std::move(name), std::move(mail));
  });
}
