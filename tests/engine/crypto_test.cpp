/*
 * Holds the digest, AES-CBC, Base64 and signature functions to known results, round trips and
 * refusals. Fixed vectors pin the exact output, and the size and round-trip loops cover lengths
 * the vectors do not reach. Bad input is expected to come back as nullopt, or as false from
 * VerifySignature. The signature tests get keys and signatures from the support helpers, so they
 * check verdicts and not fixed bytes.
 */
#include "engine/crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/signing.h"

namespace engine::crypto {
namespace {

namespace fs = std::filesystem;

// Takes two digits at a time, so "6bc1" gives the bytes 0x6b and 0xc1. The bound i + 1 < size()
// keeps an empty input from wrapping the unsigned size and drops an odd last digit.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The loop variable is unsigned because a plain char may be negative: 0xf5 must shift to index 15
// and give "f5", not index before the table.
std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

TEST(CryptoTest, DigestsMatchKnownVectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto raw = Sha256("abc");
  EXPECT_EQ(ToHex(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size())),
            Sha256Hex("abc"));
}

TEST(CryptoTest, FileDigestStreamsAndFailsCleanly) {
  fs::path dir = fs::temp_directory_path() / ("crypto_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Larger than one read slice, and not a multiple of it, so a fault in the
  // streaming loop shows.
  std::string content;
  // Since 7 is odd, the low byte of i * 7 runs through all 256 values before it repeats, so zero
  // bytes and line ends occur too.
  for (size_t i = 0; i < 3 * 1024 * 1024 + 123; ++i) content.push_back(static_cast<char>(i * 7));
  fs::path file = dir / "blob.bin";
  std::ofstream(file, std::ios::binary) << content;
  fs::path empty = dir / "empty.bin";
  std::ofstream(empty, std::ios::binary).flush();

  EXPECT_EQ(Sha256FileHex(file), Sha256Hex(content));
  EXPECT_EQ(Sha256FileHex(empty), Sha256Hex(""));
  EXPECT_EQ(Sha256FileHex(dir / "missing.bin"), std::nullopt);
  // On Linux a directory can be opened read-only and fails only at the read, so this is a
  // different failure from the missing path.
  EXPECT_EQ(Sha256FileHex(dir), std::nullopt);
  fs::remove_all(dir);
}

// Used as 32 and 16 raw characters, not decoded as hex: AES-256 needs a 32-byte key and CBC a
// 16-byte IV.
const std::string kKey = "0123456789abcdef0123456789ABCDEF";
const std::string kIv = "fedcba9876543210";

TEST(CryptoTest, AesMatchesReferenceVectors) {
  // The published CBC-AES256 vector has no padding: with PKCS7 the same four
  // blocks come out, followed by one block of padding.
  std::string key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
  std::string plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  auto cipher = AesCbcEncrypt(plain, key, iv);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(ToHex(*cipher),
            "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"
            "3f461796d6b0d6b2e0c2a72b4d80e644");
  EXPECT_EQ(AesCbcDecrypt(*cipher, key, iv), plain);

  // ASCII key and IV as the save files use them (checked against the
  // openssl command line).
  auto save = AesCbcEncrypt("{\n  \"level\": 3\n}", kKey, kIv);
  ASSERT_TRUE(save);
  // The text is 16 bytes, an exact block, so padding adds a second one: 32 bytes, or 44 Base64
  // characters.
  EXPECT_EQ(Base64Encode(*save), "WwS7RZWfEMCqQtNKU1ebasfk/hsgViuBve+PVXP9IVU=");
  EXPECT_EQ(Base64Encode(*AesCbcEncrypt("", kKey, kIv)), "P2OQkDZaD+XcHzc+qpEFLw==");
}

TEST(CryptoTest, AesRoundTripsEverySizeAroundTheBlock) {
  for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 1000}) {
    std::string plain;
    for (size_t i = 0; i < size; ++i) plain.push_back(static_cast<char>(i * 31 + 5));
    auto cipher = AesCbcEncrypt(plain, kKey, kIv);
    ASSERT_TRUE(cipher) << size;
    // Padding adds 1 to 16 bytes: 15 bytes become 16, but 16 become 32.
    EXPECT_EQ(cipher->size(), (size / 16 + 1) * 16) << size;
    EXPECT_EQ(AesCbcDecrypt(*cipher, kKey, kIv), plain) << size;
  }
}

TEST(CryptoTest, AesRejectsBadParametersAndBadCipherText) {
  // Decrypts under kKey and kIv, so a refusal below can only come from the changed key or IV.
  std::string good = *AesCbcEncrypt("hello", kKey, kIv);
  struct Case {
    const char* what;
    std::string key, iv;
  };
  for (const Case& c : {Case{"short key", kKey.substr(1), kIv}, Case{"long key", kKey + "x", kIv},
                        Case{"short iv", kKey, kIv.substr(1)}, Case{"long iv", kKey, kIv + "x"},
                        Case{"empty", "", ""}}) {
    EXPECT_EQ(AesCbcEncrypt("hello", c.key, c.iv), std::nullopt) << c.what;
    EXPECT_EQ(AesCbcDecrypt(good, c.key, c.iv), std::nullopt) << c.what;
  }

  for (size_t size : {0, 1, 15, 17, 31}) {
    EXPECT_EQ(AesCbcDecrypt(std::string(size, 'x'), kKey, kIv), std::nullopt) << size;
  }
  // Cipher text without its padding block decrypts to a last byte that is
  // not valid padding (0x00, more than a block, or inconsistent bytes).
  for (std::string tail : {std::string(1, '\0'), std::string("\x11"), std::string("\x01\x02")}) {
    // The tail ends the second block, and keeping 32 of the 48 cipher bytes drops the real
    // padding, so the tail is read as padding. With 01 02 the last byte claims two bytes of value
    // 2, but the one before it is 1.
    std::string plain = std::string(32 - tail.size(), 'a') + tail;
    std::string unpadded = AesCbcEncrypt(plain, kKey, kIv)->substr(0, 32);
    EXPECT_EQ(AesCbcDecrypt(unpadded, kKey, kIv), std::nullopt) << ToHex(tail);
  }
}

TEST(CryptoTest, Base64EncodesStandardVectorsOnOneLine) {
  // The last pair reaches the two signs that are not letters or digits: fb ff splits into 62, 63
  // and 60, which encode as '+', '/' and '8'.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(Base64Encode(plain), text);
    EXPECT_EQ(Base64Decode(text), plain) << text;
  }
  // Larger than one encoder slice: still one line, and it round-trips.
  std::string big;
  for (size_t i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i));
  std::string text = Base64Encode(big);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  // Every group of three bytes, even a started one, gives four characters: 200000 bytes make 66667
  // groups and 266668 characters.
  EXPECT_EQ(text.size(), (big.size() + 2) / 3 * 4);
  EXPECT_EQ(Base64Decode(text), big);
}

TEST(CryptoTest, Base64DecodeSkipsWhiteSpaceAndRejectsBadText) {
  EXPECT_EQ(Base64Decode("Zm9vYmFy\n"), "foobar");
  EXPECT_EQ(Base64Decode(" Zm9v\r\nYm E=\t\n"), "fooba");
  EXPECT_EQ(Base64Decode(" \n"), "");
  for (const char* bad : {"Zm9", "Zm9vY", "Zm9v!", "Zm9v-_==", "Zg=a", "Z===", "====", "=Zm9",
                          "Zm=v", "Zg==Zg=="}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
  // The explicit length keeps the zero byte in the view; without it the view would end there and
  // hold the valid "Zm9v".
  EXPECT_EQ(Base64Decode(std::string_view("Zm9v\0Zm9v", 9)), std::nullopt);
}

// --- Signatures -------------------------------------------------------------

using testing_support::MakeKey;
using testing_support::Pkey;
using testing_support::PublicPem;
using testing_support::Sign;

TEST(CryptoTest, SignaturesVerifyOnlyForTheRightKeyAndData) {
  const std::string data = "patch bytes \x01\x02\x03";
  struct Case {
    std::string type;
    // Null for Ed25519, which hashes internally and takes no separate digest in OpenSSL.
    const EVP_MD* md;
  };
  for (const Case& c : {Case{"ED25519", nullptr}, Case{"RSA", EVP_sha256()}}) {
    SCOPED_TRACE(c.type);
    // Both keys have the same type, so the refusal under the other key cannot come from a type
    // mismatch.
    Pkey key = MakeKey(c.type), other = MakeKey(c.type);
    ASSERT_TRUE(key && other);
    std::string pem = PublicPem(key.get());
    std::string sig = Sign(key.get(), data, c.md);
    ASSERT_FALSE(sig.empty());

    EXPECT_TRUE(VerifySignature(data, sig, pem));
    std::string alteredData = data;
    alteredData[0] ^= 1;
    EXPECT_FALSE(VerifySignature(alteredData, sig, pem));
    std::string alteredSig = sig;
    // Flips one bit and keeps the length, so a length check alone cannot refuse it.
    alteredSig[sig.size() / 2] ^= 0x40;
    EXPECT_FALSE(VerifySignature(data, alteredSig, pem));
    EXPECT_FALSE(VerifySignature(data, sig.substr(1), pem));
    EXPECT_FALSE(VerifySignature(data, "", pem));
    EXPECT_FALSE(VerifySignature(data, sig, PublicPem(other.get())));
    // Only a public key is accepted, and only a whole one.
    EXPECT_FALSE(VerifySignature(data, sig, PublicPem(key.get(), true)));
    EXPECT_FALSE(VerifySignature(data, sig, pem.substr(0, pem.size() / 2)));
    EXPECT_FALSE(VerifySignature(data, sig, "not a key"));
    EXPECT_FALSE(VerifySignature(data, sig, ""));
  }
}

TEST(CryptoTest, SignatureSchemeFollowsTheKeyType) {
  const std::string data = "content";
  Pkey rsa = MakeKey("RSA"), ed = MakeKey("ED25519"), ec = MakeKey("EC");
  ASSERT_TRUE(rsa && ed && ec);
  // An RSA signature over another digest is not the scheme we accept.
  EXPECT_FALSE(VerifySignature(data, Sign(rsa.get(), data, EVP_sha1()), PublicPem(rsa.get())));
  // A signature of one key type never verifies under the other.
  EXPECT_FALSE(VerifySignature(data, Sign(ed.get(), data, nullptr), PublicPem(rsa.get())));
  EXPECT_FALSE(VerifySignature(data, Sign(rsa.get(), data, EVP_sha256()), PublicPem(ed.get())));
  // Key types other than Ed25519 and RSA are refused even with a valid signature.
  std::string ecSig = Sign(ec.get(), data, EVP_sha256());
  // An empty signature would be refused for the wrong reason and prove nothing about the key type.
  ASSERT_FALSE(ecSig.empty());
  EXPECT_FALSE(VerifySignature(data, ecSig, PublicPem(ec.get())));
}

}  // namespace
}  // namespace engine::crypto
