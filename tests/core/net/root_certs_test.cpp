#include "net/root_certs.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

int count_certificates(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  int count = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    ++count;
    X509_free(cert);
  }
  BIO_free(bio);
  return count;
}

TEST(RootCerts, BuiltinBundleHoldsManyParsableAuthorities) {
  const auto pem = varnel::net::builtin_root_pem();
  ASSERT_FALSE(pem.empty());
  EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----"));
  EXPECT_GT(count_certificates(std::string(pem)), 50);
}

TEST(RootCerts, TrustedTextStartsWithTheBuiltinBundle) {
  const auto trusted = varnel::net::trusted_root_pem();
  ASSERT_NE(trusted, nullptr);
  EXPECT_TRUE(trusted->starts_with(varnel::net::builtin_root_pem()));
}

}  // namespace
