/*
 * Checks which pairing links are accepted and how they split into host, id and key. Well-formed
 * links are compared field by field; malformed ones must give no result. The host has the longest
 * list of refusals, because it decides where a request goes, and those hosts are tried both alone
 * and inside a link.
 */
#include "pairing/pairing_uri.h"

#include <gtest/gtest.h>

namespace {

using varnel::pairing::is_valid_pairing_host;
using varnel::pairing::PairingUri;
using varnel::pairing::crypto::parse_pairing_uri;

// 64 hex digits in mixed case. The refused links derive from it: 63 digits, 65 digits, and 64
// characters with a 'g' among them.
const std::string kId = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";

std::string link(const std::string& host, const std::string& key = "BKey_-Part") {
  // The parts are joined without escaping, so an odd host reaches the parser exactly as written.
  return "vrnpair-support://" + host + "/" + kId + "/" + key;
}

TEST(PairingLink, ReadsWellFormedLinks) {
  // Outer whitespace is dropped and the scheme ignores case, but the host keeps its spelling. The
  // key is all that follows the slash after the id, so it may contain slashes itself.
  const struct {
    std::string text;
    PairingUri expected;
  } cases[] = {
      {link("support.example.com"), {"support.example.com", kId, "BKey_-Part"}},
      {"  VRNPAIR-Support://Host.Example:8443/" + kId + "/k/with/slashes \n",
       {"Host.Example:8443", kId, "k/with/slashes"}},
      {link("192.0.2.7:80"), {"192.0.2.7:80", kId, "BKey_-Part"}},
      {link("[2001:db8::1]:8443"), {"[2001:db8::1]:8443", kId, "BKey_-Part"}},
      {link("[::1]"), {"[::1]", kId, "BKey_-Part"}},
      {link("bücher.example"), {"bücher.example", kId, "BKey_-Part"}},
      {link("intra_net-1"), {"intra_net-1", kId, "BKey_-Part"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_pairing_uri(c.text), c.expected);
  }
}

TEST(PairingLink, RefusesMalformedLinks) {
  const std::string cases[] = {
      "",
      "   ",
      "vrnpair-support://",
      "vrnpair-support:/host/" + kId + "/key",
      "https://host/" + kId + "/key",
      "vrnpair-support:///" + kId + "/key",
      "vrnpair-support://host/" + kId.substr(1) + "/key",
      "vrnpair-support://host/" + kId + "0/key",
      "vrnpair-support://host/" + kId.substr(1) + "g/key",
      "vrnpair-support://host/" + kId + "/",
      "vrnpair-support://host/" + kId,
      "vrnpair-support://host",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_pairing_uri(text));
  }
}

TEST(PairingLink, RefusesHostsThatCouldRedirectTheRequest) {
  // The length 17 keeps the NUL and the text after it. Port 65536 is one above the largest, and
  // the label of 64 letters is one longer than DNS allows.
  const std::string hosts[] = {
      "user@evil.example",
      "good.example@evil.example",
      "user:pw@evil.example",
      "evil.example?good.example",
      "evil.example#good.example",
      "evil.example\\good.example",
      "evil.example\\@good.example",
      "evil example",
      "evil.example\t",
      "evil.example\r\nX-Header: 1",
      std::string("evil.example\0good", 17),
      "evil.example%2f",
      "evil.example:",
      "evil.example:0",
      "evil.example:65536",
      "evil.example:80:81",
      "evil.example:8o",
      "2001:db8::1",
      "[2001:db8::1",
      "[not-ipv6]",
      "[::1]x",
      "[::1]:",
      "a..b",
      ".evil.example",
      "evil.example.",
      "ev\u0131l.\u202eexample",
      "evil\u3002example/x",
      "bad\xff.example",
      std::string(64, 'a') + ".example",
  };
  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    // A host ending in "/x" puts x where the link's id belongs, so the link could fail for that
    // alone; the direct call pins the refusal on the host.
    EXPECT_FALSE(is_valid_pairing_host(host));
    EXPECT_FALSE(parse_pairing_uri(link(host)));
  }
}

}  // namespace
