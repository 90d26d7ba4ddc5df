/*
 * Calls the exported pairing function against a TLS fake server scripted to answer 401 and checks
 * that the failure comes back as a declared error, with a null result and a serialized payload.
 */
#include <gtest/gtest.h>

#include <string>

#include "ffi_test_util.h"
#include "net/root_certs.h"
#include "testing/fake_server.h"
#include "varnel/core.h"

namespace varnel::ffi {
namespace {

using testing::Bytes;
using testing::fresh_status;
using testing::take_bytes;
using testing::to_buffer;
using testing::Wire;

#ifdef VARNEL_TEST_HOOKS
TEST(Functions, RedeemPairingReportsTheDeclaredError) {
  testing::FakeServer server({.tls = true});
  // Registered before the call, because the server's certificate is signed by its own test CA.
  net::add_test_root_pem(server.ca_pem());
  auto pairing = server.control_post("/__control/pairing", {{"agent_id", 1}});
  server.script_fault("pair", {{"kind", "status"}, {"status", 401}});

  CallStatus status = fresh_status();
  ByteBuffer result = varnel_core_fn_func_redeem_pairing(
      to_buffer("127.0.0.1:" + std::to_string(server.port())),
      to_buffer(pairing["pairing_id"].get<std::string>()),
      to_buffer(pairing["server_public_key"].get<std::string>()), to_buffer(std::string("Test")),
      to_buffer(std::string("linux")), &status);
  EXPECT_EQ(result.data, nullptr);
  ASSERT_EQ(status.code, VARNEL_CALL_ERROR);
  // The payload is a 32-bit 3 followed by the message string; comparing whole bytes also pins the
  // field order.
  EXPECT_EQ(take_bytes(status.error_buf),
            (Bytes)Wire().i32(3).str("Sitzung abgelaufen. Bitte erneut anmelden."));
}
#endif

}  // namespace
}  // namespace varnel::ffi
