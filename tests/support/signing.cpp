/*
 * Makes key pairs, writes them as PEM text and signs bytes with them through OpenSSL. MakeKey
 * returns an owning pointer; the other functions only borrow the key.
 */
#include "support/signing.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

namespace testing_support {

Pkey MakeKey(const std::string& type) {
  // The call is variadic and reads the size as size_t, so a plain int would not do.
  if (type == "RSA") return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
  if (type == "EC") return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, type.c_str()));
}

std::string PublicPem(EVP_PKEY* key, bool privateInstead) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (privateInstead) {
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  } else {
    PEM_write_bio_PUBKEY(bio, key);
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // Copied now, because data points into memory that BIO_free releases.
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string Sign(EVP_PKEY* key, std::string_view data, const EVP_MD* md) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t size = 0;
  std::string sig;
  auto bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &size, bytes, data.size()) == 1) {
    sig.resize(size);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size, bytes, data.size());
    // The first call gave an upper bound; an EC signature can come out shorter.
    sig.resize(size);
  }
  EVP_MD_CTX_free(ctx);
  return sig;
}

}  // namespace testing_support
