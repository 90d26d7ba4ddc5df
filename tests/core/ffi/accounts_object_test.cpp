/*
 * Tests the accounts object through its C entry points, with arguments and results passing as
 * serialized buffers. The fixture owns one reference in object_, and its helpers clone it for each
 * method call, decode the returned bytes and give back ordinary C++ values. Tests then read as
 * plain store operations: insert, choose, remove, and write out as JSON. The later ones cover
 * unreadable arguments and a lock broken by an exception. Throughout, the reference count must
 * return to one, which TearDown checks before it frees the object.
 */
#include "ffi/accounts_object.h"

#include <gtest/gtest.h>

#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ffi/object_cell.h"
#include "ffi/reader.h"
#include "ffi_test_util.h"
#include "varnel/core.h"

namespace varnel::ffi {
namespace {

using testing::Bytes;
using testing::fresh_status;
using testing::take_bytes;
using testing::take_text;
using testing::to_buffer;
using testing::Wire;

// Fields carry no names in the buffer, so this order has to match the order in which they are
// written. A tag precedes each optional field, and its value follows only if the tag is set.
FfiAccount read_account(Reader& r) {
  FfiAccount a;
  a.base_url = r.read_string();
  if (r.read_tag()) a.user_id = r.read_i64();
  a.label = r.read_string();
  if (r.read_tag()) a.user_name = r.read_string();
  if (r.read_tag()) a.email = r.read_string();
  a.key = r.read_string();
  return a;
}

// Drives an FfiAccounts object through its C entries the way the user interface does: one
// clone per call, the clone handed to the method.
class AccountsEntries : public ::testing::Test {
 protected:
  void SetUp() override { make(nullptr); }
  void TearDown() override {
    EXPECT_EQ(refs(), 1);  // every call dropped the reference it was handed
    CallStatus status = fresh_status();
    varnel_core_fn_free_ffiaccounts(object_, &status);
    EXPECT_EQ(status.code, 0);
  }

  // Null selects the constructor for an empty store; other text, even an empty string, goes to the
  // JSON constructor. An object from an earlier call is freed first, so a test can call this
  // repeatedly without leaking.
  void make(const char* json) {
    if (object_ != nullptr) {
      CallStatus status = fresh_status();
      varnel_core_fn_free_ffiaccounts(object_, &status);
    }
    CallStatus status = fresh_status();
    object_ = json == nullptr ? varnel_core_fn_constructor_ffiaccounts_new(&status)
                              : varnel_core_fn_constructor_ffiaccounts_from_json(
                                    to_buffer(std::string(json)), &status);
    ASSERT_EQ(status.code, 0);
    ASSERT_NE(object_, nullptr);
  }

  // The method that receives this reference uses it up. Passing object_ itself would spend the
  // fixture's own reference and leave the later free with a dead object.
  VarnelFfiAccounts* ref() {
    CallStatus status = fresh_status();
    return varnel_core_fn_clone_ffiaccounts(object_, &status);
  }
  // Reads the counter directly, without taking a reference, so the check does not disturb what it
  // measures.
  std::int64_t refs() { return reference_count<FfiAccounts>(object_); }

  std::uint32_t count() {
    CallStatus status = fresh_status();
    std::uint32_t n = varnel_core_fn_method_ffiaccounts_count(ref(), &status);
    EXPECT_EQ(status.code, 0);
    return n;
  }
  std::optional<FfiAccount> active() {
    CallStatus status = fresh_status();
    Bytes bytes = take_bytes(varnel_core_fn_method_ffiaccounts_active(ref(), &status));
    EXPECT_EQ(status.code, 0);
    Reader r(bytes);
    std::optional<FfiAccount> account;
    if (r.read_tag()) account = read_account(r);
    // Fails if bytes are left over, so a field that the reader does not know about cannot go
    // unnoticed.
    r.finish();
    return account;
  }
  std::vector<FfiAccount> list() {
    CallStatus status = fresh_status();
    Bytes bytes = take_bytes(varnel_core_fn_method_ffiaccounts_list(ref(), &status));
    Reader r(bytes);
    // The list starts with its element count, which sizes the vector before the accounts are read
    // one after another.
    std::vector<FfiAccount> accounts(r.read_count());
    for (auto& a : accounts) a = read_account(r);
    r.finish();
    return accounts;
  }
  std::vector<std::string> all_keys() {
    CallStatus status = fresh_status();
    return read_exactly<std::vector<std::string>>(
        take_bytes(varnel_core_fn_method_ffiaccounts_all_keys(ref(), &status)));
  }
  std::string to_json() {
    CallStatus status = fresh_status();
    return take_text(varnel_core_fn_method_ffiaccounts_to_json(ref(), &status));
  }
  // Leaves the status to the caller, for calls that are expected to fail; the shorter overload
  // below insists on success.
  void upsert(const std::string& url, std::optional<std::int64_t> id,
              std::optional<std::string> name, CallStatus* status) {
    varnel_core_fn_method_ffiaccounts_upsert(ref(), to_buffer(url), lower_to_buffer(id),
                                             lower_to_buffer(name), status);
  }
  void upsert(const std::string& url, std::optional<std::int64_t> id) {
    CallStatus status = fresh_status();
    upsert(url, id, std::string("Anna"), &status);
    EXPECT_EQ(status.code, 0);
  }
  bool set_active(const std::string& key) {
    CallStatus status = fresh_status();
    return varnel_core_fn_method_ffiaccounts_set_active(ref(), to_buffer(key), &status) == 1;
  }
  bool remove(const std::string& key) {
    CallStatus status = fresh_status();
    return varnel_core_fn_method_ffiaccounts_remove(ref(), to_buffer(key), &status) == 1;
  }

  VarnelFfiAccounts* object_ = nullptr;
};

TEST_F(AccountsEntries, EmptyStore) {
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(active(), std::nullopt);
  auto json = nlohmann::json::parse(to_json());
  EXPECT_EQ(json["accounts"], nlohmann::json::array());
  EXPECT_TRUE(json["active"].is_null());

  make("");
  EXPECT_EQ(count(), 0u);
  // Unreadable JSON gives an empty store and a successful status, which make asserts.
  make("{not json");
  EXPECT_EQ(count(), 0u);
}

TEST_F(AccountsEntries, UpsertUpgradesAnAccountWithoutUserId) {
  upsert("Support.Example.org/", std::nullopt);
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(active()->key, "https://support.example.org");

  CallStatus status = fresh_status();
  varnel_core_fn_method_ffiaccounts_upsert_with_email(
      ref(), to_buffer(std::string("https://support.example.org")),
      lower_to_buffer(std::optional<std::int64_t>(7)),
      lower_to_buffer(std::optional<std::string>()),
      lower_to_buffer(std::optional<std::string>("a@example.org")), &status);
  EXPECT_EQ(status.code, 0);
  // The entry without an id is taken over by the one with id 7 for the same server, so the count
  // stays at one and the key gains "#7".
  EXPECT_EQ(count(), 1u);
  // The name "Anna" from the first call is gone: a missing name in the later call overwrites the
  // stored one.
  FfiAccount expected{
      "https://support.example.org",  7, "support.example.org", std::nullopt, "a@example.org",
      "https://support.example.org#7"};
  EXPECT_EQ(active(), expected);
}

TEST_F(AccountsEntries, ChoosingAndRemovingAccounts) {
  upsert("https://a.example", 1);
  upsert("https://a.example", 2);
  upsert("https://b.example", 3);
  // The account inserted last becomes the active one.
  EXPECT_EQ(active()->key, "https://b.example#3");

  EXPECT_TRUE(set_active("https://a.example"));  // a bare address picks the first on that server
  EXPECT_EQ(active()->key, "https://a.example#1");
  // An unknown key reports false and leaves the earlier choice in place.
  EXPECT_FALSE(set_active("https://c.example#9"));
  EXPECT_EQ(active()->key, "https://a.example#1");

  std::vector<std::string> keys;
  for (const auto& account : list()) keys.push_back(account.key);
  EXPECT_EQ(keys, all_keys());
  EXPECT_EQ(keys, (std::vector<std::string>{"https://a.example#1", "https://a.example#2",
                                            "https://b.example#3"}));

  EXPECT_TRUE(remove("https://a.example#1"));
  // Removing the active account passes the choice on to a remaining one.
  EXPECT_EQ(active()->key, "https://a.example#2");
  EXPECT_FALSE(remove("https://a.example#1"));
  EXPECT_EQ(count(), 2u);

  make(to_json().c_str());  // the text reads back into the same store
  EXPECT_EQ(all_keys(), (std::vector<std::string>{"https://a.example#2", "https://b.example#3"}));
}

TEST_F(AccountsEntries, UnreadableArgumentLeavesTheStoreUntouched) {
  upsert("https://a.example", 1);
  const std::string before = to_json();
  struct Case {
    Bytes user_id;
    Bytes user_name;
    std::string message;
  };
  // Each row breaks one argument. Tag 2 is neither absent nor present; tag 1 promises an 8-byte
  // number but 3 bytes follow; the name declares one byte and brings two, leaving one over.
  const Case cases[] = {
      {{2}, {0}, "Failed to convert arg 'user_id': unexpected tag byte for Option"},
      {{1, 0, 0, 0},
       {0},
       "Failed to convert arg 'user_id': not enough bytes remaining in buffer (3 < 8)"},
      {{0},
       {1, 0, 0, 0, 1, 'A', 'B'},
       "Failed to convert arg 'user_name': junk data left in buffer after lifting (count: 1)"},
  };
  for (const auto& c : cases) {
    CallStatus status = fresh_status();
    varnel_core_fn_method_ffiaccounts_upsert(ref(), to_buffer(std::string("https://z.example")),
                                             to_buffer(c.user_id), to_buffer(c.user_name), &status);
    ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
    EXPECT_EQ(take_text(status.error_buf), c.message);
    // The reference must be dropped even when the call fails before reaching the store.
    EXPECT_EQ(refs(), 1);
  }
  EXPECT_EQ(to_json(), before);
}

#ifdef VARNEL_TEST_HOOKS
TEST_F(AccountsEntries, BrokenLockFailsEveryLaterCall) {
  upsert("https://a.example", 1);
  auto& self = cell_of<FfiAccounts>(object_)->value;
  // An exception thrown while the lock is held still reaches the caller unchanged, but it marks
  // the lock as broken, because the store may be half changed.
  EXPECT_THROW(
      self.store_for_test().with([](accounts::Accounts&) -> int { throw std::bad_alloc(); }),
      std::bad_alloc);

  const std::string broken = "the object's lock is broken: an earlier call failed while holding it";
  // Reading the error text takes over the buffer in the status, so each call below starts with a
  // fresh one.
  auto expect_broken = [&](CallStatus& status) {
    ASSERT_EQ(status.code, VARNEL_CALL_UNEXPECTED_ERROR);
    EXPECT_EQ(take_text(status.error_buf), broken);
    EXPECT_EQ(refs(), 1);
  };
  CallStatus status = fresh_status();
  // A failed call still has to return something: zero here, a buffer with null data for text. Only
  // the status tells these from real results.
  EXPECT_EQ(varnel_core_fn_method_ffiaccounts_count(ref(), &status), 0u);
  expect_broken(status);
  status = fresh_status();
  EXPECT_EQ(varnel_core_fn_method_ffiaccounts_to_json(ref(), &status).data, nullptr);
  expect_broken(status);
  status = fresh_status();
  EXPECT_EQ(
      varnel_core_fn_method_ffiaccounts_set_active(ref(), to_buffer(std::string("x")), &status), 0);
  expect_broken(status);
  status = fresh_status();
  upsert("https://b.example", 2, std::nullopt, &status);
  expect_broken(status);

  // Other objects are unaffected.
  CallStatus other_status = fresh_status();
  VarnelFfiAccounts* other = varnel_core_fn_constructor_ffiaccounts_new(&other_status);
  // The sole reference goes straight into this call, which uses it up, so no free follows.
  EXPECT_EQ(varnel_core_fn_method_ffiaccounts_count(other, &other_status), 0u);
  EXPECT_EQ(other_status.code, 0);
}
#endif

}  // namespace
}  // namespace varnel::ffi
