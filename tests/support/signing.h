#pragma once
// Test keys and signatures through OpenSSL, for code patches and builds.
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// "ED25519", "RSA" (2048 bits) or "EC" (P-256).
Pkey MakeKey(const std::string& type);
// The key's public half as PEM, or its private half when privateInstead.
std::string PublicPem(EVP_PKEY* key, bool privateInstead = false);
// A signature over data; md is null for Ed25519, a digest for RSA and EC.
std::string Sign(EVP_PKEY* key, std::string_view data, const EVP_MD* md = nullptr);

}  // namespace testing_support
