/*
 * Checks that differently typed server addresses reach one form and that account keys build on it.
 * Tables feed single inputs to normalize_base_url and host_label. The last test builds an Account
 * from an untidy address, then changes its user id to see how the key follows.
 */
#include "accounts/base_url.h"

#include <gtest/gtest.h>

#include "accounts/account.h"

namespace {

using namespace varnel::accounts;

TEST(NormalizeBaseUrl, Cases) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"  Support.Example.COM/Path/Sub//  ", "https://support.example.com/Path/Sub"},
      {"HTTP://Host.Example:8080/A", "http://host.example:8080/A"},
      {"Http://host", "http://host"},
      {"https://host/", "https://host"},
      {"HTTPS://HOST", "https://host"},
      {"", "https:"},
      {"   ", "https:"},
      {"/", "https:"},
      {"ftp://Host/X", "https://ftp://Host/X"},
      {"\u00a0\u3000host\u2003", "https://host"},
      {"https://BÜCHER.example/Ä", "https://bücher.example/Ä"},
      {"https://HOST?Q=A", "https://host?q=a"},
      {"host/", "https://host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_base_url(c.input), c.expected);
  }
}

TEST(NormalizeBaseUrl, MalformedUtf8PassesWithoutFault) {
  const std::string input = "Host\xff\xfe/P\xc3";
  EXPECT_EQ(normalize_base_url(input), "https://host\xff\xfe/P\xc3");
}

TEST(HostLabel, Cases) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"https://host.example:8443/base", "host.example:8443"},
      {"https://host.example", "host.example"},
      {"http://host.example/a/b", "host.example"},
      {"https://https://twice", "twice"},
      {"HTTPS://upper/x", "HTTPS:"},
      {"plain/x", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(host_label(c.input), c.expected);
  }
}

TEST(Account, KeysAndConstruction) {
  const auto account = Account::with_email(" HOST.example/Desk/ ", 7, "Ann", std::nullopt);
  EXPECT_EQ(account.base_url, "https://host.example/Desk");
  EXPECT_EQ(account.label, "host.example");
  EXPECT_EQ(account.key(), "https://host.example/Desk#7");

  Account negative = account;
  negative.user_id = -3;
  EXPECT_EQ(negative.key(), "https://host.example/Desk#-3");
  // Without a user id the key is the bare address, with no "#" part.
  Account bare = account;
  bare.user_id.reset();
  EXPECT_EQ(bare.key(), "https://host.example/Desk");
}

}  // namespace
