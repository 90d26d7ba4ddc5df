/*
 * Compares the exported checksum entries with the interface table they are generated from.
 * VARNEL_INTERFACE is expanded into an array of entry addresses, which is then walked in step with
 * kOperations, so both must list the operations in the same order. The second test pins the exact
 * definition text the checksums are computed from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "varnel/core.h"
#include "varnel/interface_checksum.h"

namespace varnel::iface {
namespace {

using ChecksumEntry = std::uint16_t (*)();

// Each macro turns one table row into the address of its checksum entry plus a comma. Listener
// rows reuse the method macro, and the argument macro expands to nothing because arguments have no
// entry of their own.
#define VARNEL_TEST_CTOR_(object_lc, Object, name, args, result, error) \
  &VARNEL_SYM_CHECKSUM_CONSTRUCTOR(object_lc, name),
#define VARNEL_TEST_METHOD_(object_lc, Object, name, args, result, error) \
  &VARNEL_SYM_CHECKSUM_METHOD(object_lc, name),
#define VARNEL_TEST_FUNCTION_(name, args, result, error) &VARNEL_SYM_CHECKSUM_FUNCTION(name),
#define VARNEL_TEST_ARG_(name, type)
const ChecksumEntry kEntries[] = {VARNEL_INTERFACE(VARNEL_TEST_CTOR_, VARNEL_TEST_METHOD_,
                                                   VARNEL_TEST_FUNCTION_, VARNEL_TEST_METHOD_,
                                                   VARNEL_TEST_ARG_)};

TEST(InterfaceTable, ContractVersionAndEveryChecksumEntryMatchTheTable) {
  EXPECT_EQ(varnel_core_contract_version(), 27u);
  // This has to stop the test on a mismatch, since the loop below indexes kEntries up to
  // kOperationCount. The family counts further down add up to 5 + 56 + 9 + 7 = 77 and need
  // updating whenever an operation is added or removed.
  ASSERT_EQ(std::size(kEntries), kOperationCount);
  int families[4] = {};
  for (std::size_t i = 0; i < kOperationCount; ++i) {
    EXPECT_EQ(kEntries[i](), kOperations[i].checksum) << kOperations[i].definition;
    ++families[static_cast<int>(kOperations[i].family)];
  }
  EXPECT_EQ(families[static_cast<int>(Family::Constructor)], 5);
  EXPECT_EQ(families[static_cast<int>(Family::Method)], 56);
  EXPECT_EQ(families[static_cast<int>(Family::Function)], 9);
  EXPECT_EQ(families[static_cast<int>(Family::Listener)], 7);
}

TEST(InterfaceTable, DefinitionTextCoversNamesTypesResultAndError) {
  constexpr std::string_view upsert =
      "method FfiAccounts.upsert( base_url: STRING; user_id: OPT(I64); user_name: OPT(STRING); ) "
      "-> VOID ! NONE";
  bool found = false;
  std::set<std::string_view> names;
  for (const auto& op : kOperations) {
    if (op.object == "FfiAccounts" && op.name == "upsert") {
      EXPECT_EQ(op.definition, upsert);
      found = true;
    }
    // insert() reports false for a text already in the set, so two operations with the same
    // definition fail here.
    EXPECT_TRUE(names.insert(op.definition).second) << op.definition;
  }
  EXPECT_TRUE(found);
  // A change to any part of a definition changes its checksum.
  EXPECT_NE(checksum(upsert), checksum("method FfiAccounts.upsert( base_url: STRING; user_id: "
                                       "OPT(I64); user_nam: OPT(STRING); ) -> VOID ! NONE"));
  EXPECT_EQ(checksum_of("FfiClient", "get_session"),
            checksum("method FfiClient.get_session( session_id: I64; ) -> REC(FfiGetSession) ! "
                     "FfiApiError"));
}

}  // namespace
}  // namespace varnel::iface
