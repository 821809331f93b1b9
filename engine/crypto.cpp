/*
 * Wraps OpenSSL for AES-256-CBC, Base64, MD5 and SHA-256 digests, and signature checks on Ed25519
 * or RSA keys. The public functions check their input, then run it through the helpers above them
 * or through OpenSSL directly, feeding ciphers, hashes and Base64 in slices. They keep no state
 * between calls; what they share is OpenSSL's per-thread error queue, which a failed OpenSSL call
 * must leave empty by returning through Fail or clearing it. Malformed input and library failures
 * look the same to callers: an empty optional or false. The in-memory digests have no failure
 * result and give zero bytes instead.
 */
#include "engine/crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

namespace engine::crypto {
namespace {

// Deleters for unique_ptr, so that every early return below releases its OpenSSL handle.
// unique_ptr skips the deleter for a null pointer, so a failed allocation needs no special case.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
// fclose must not be given null; unique_ptr guarantees that when fopen failed.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// OpenSSL's update calls take int lengths; feed larger inputs in slices.
constexpr size_t kSlice = size_t{1} << 20;

// Only changes the pointer type. The bytes stay owned by the view's source and need not end in
// NUL, so the length must always be passed along.
const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// OpenSSL keeps failures on a per-thread queue; a failed check here is an
// expected answer, so it must not leave stale entries for unrelated callers.
template <typename T>
T Fail(T value) {
  ERR_clear_error();
  return value;
}

// Both directions of the cipher. Returns nothing for a wrong key or IV length, or for ciphertext
// that is empty or not whole blocks; empty plaintext is fine and encrypts to one block of padding.
std::optional<std::string> AesCbc(bool encrypt, std::string_view in, std::string_view key,
                                  std::string_view iv) {
  if (key.size() != 32 || iv.size() != 16) return std::nullopt;
  if (!encrypt && (in.empty() || in.size() % 16 != 0)) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Fail(std::optional<std::string>());
  // Padding is on by default: PKCS7 for a 16-byte block.
  if (EVP_CipherInit_ex2(ctx.get(), EVP_aes_256_cbc(), Bytes(key), Bytes(iv), encrypt ? 1 : 0,
                         nullptr) != 1) {
    return Fail(std::optional<std::string>());
  }
  // Padding adds 1 to 16 bytes, so one extra block is always enough: 20 bytes encrypt to 32 in a
  // buffer of 36, and 16 bytes also to 32, filling it exactly.
  std::string out(in.size() + 16, '\0');
  size_t written = 0;
  for (size_t pos = 0; pos < in.size(); pos += kSlice) {
    std::string_view part = in.substr(pos, kSlice);
    int n = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + written), &n,
                         Bytes(part), static_cast<int>(part.size())) != 1) {
      return Fail(std::optional<std::string>());
    }
    // An update may write less than it was given: a partial block, or the last block when
    // decrypting, is held back for a later call. Offsets must therefore follow n, not the input
    // position.
    written += static_cast<size_t>(n);
  }
  int n = 0;
  // Writes the block held back so far, with padding added or removed. When decrypting, success
  // shows only that the padding is well formed, not that the key was right.
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + written), &n) !=
      1) {
    return Fail(std::optional<std::string>());  // bad padding on decrypt
  }
  written += static_cast<size_t>(n);
  out.resize(written);
  return out;
}

// Two lowercase digits per byte, high half first: 0xAF becomes "af", and a 32-byte digest becomes
// 64 characters.
std::string Hex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0xF];
  }
  return out;
}

// Digest of `data` into `out` (at least EVP_MAX_MD_SIZE bytes); returns its size.
unsigned Digest(const EVP_MD* md, std::string_view data, unsigned char* out) {
  MdCtx ctx(EVP_MD_CTX_new());
  unsigned size = 0;
  bool ok = ctx && EVP_DigestInit_ex2(ctx.get(), md, nullptr) == 1;
  for (size_t pos = 0; ok && pos < data.size(); pos += kSlice) {
    std::string_view part = data.substr(pos, kSlice);
    ok = EVP_DigestUpdate(ctx.get(), part.data(), part.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(ctx.get(), out, &size) == 1;
  // Only fails when the library cannot allocate; an all-zero digest then
  // matches nothing a caller compares it with.
  if (!ok) {
    ERR_clear_error();
    // The final call may not have run, so the size is taken from the algorithm; the result keeps
    // its normal length.
    size = static_cast<unsigned>(EVP_MD_get_size(md));
    std::fill(out, out + size, 0);
  }
  return size;
}

bool IsBase64Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

// The result holds only the ciphertext. The IV is not stored in it, so the caller must keep it for
// decryption.
std::optional<std::string> AesCbcEncrypt(std::string_view plain, std::string_view key,
                                         std::string_view iv) {
  return AesCbc(true, plain, key, iv);
}

std::optional<std::string> AesCbcDecrypt(std::string_view cipher, std::string_view key,
                                         std::string_view iv) {
  return AesCbc(false, cipher, key, iv);
}

std::string Base64Encode(std::string_view data) {
  // Slices of whole 3-byte groups encode to texts that simply concatenate.
  constexpr size_t kIn = 3 * 16384;
  // One spare byte: the block encoder writes a terminating NUL.
  std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
  size_t written = 0;
  // A full slice of 49152 bytes gives 65536 characters. Only the last slice can be padded, and
  // each slice overwrites the NUL left by the one before; the final resize drops the last NUL.
  for (size_t pos = 0; pos < data.size(); pos += kIn) {
    std::string_view part = data.substr(pos, kIn);
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written), Bytes(part),
                            static_cast<int>(part.size()));
    written += static_cast<size_t>(n);
  }
  out.resize(written);
  return out;
}

// Accepts text broken by whitespace anywhere, but insists on full groups of four with their
// padding. Empty or all-blank text decodes to an empty string, not to a failure.
std::optional<std::string> Base64Decode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (!IsBase64Space(c)) compact.push_back(c);
  }
  if (compact.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!compact.empty() && compact.back() == '=') {
    // Reading the second-last character is in bounds: a non-empty text has at least four here.
    padding = compact[compact.size() - 2] == '=' ? 2 : 1;
  }
  // Everything before the counted padding must be in the alphabet, so a stray '=' is refused:
  // "A===" counts two as padding and fails on the '=' at index 1.
  for (size_t i = 0; i < compact.size() - padding; ++i) {
    if (!IsBase64Char(compact[i])) return std::nullopt;
  }

  constexpr size_t kIn = 4 * 16384;
  std::string out(compact.size() / 4 * 3, '\0');
  size_t written = 0;
  for (size_t pos = 0; pos < compact.size(); pos += kIn) {
    std::string_view part = std::string_view(compact).substr(pos, kIn);
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + written), Bytes(part),
                            static_cast<int>(part.size()));
    if (n < 0) return Fail(std::optional<std::string>());
    // Counts three bytes per group, padded or not. "TQ==" gives 3 here, and taking off its padding
    // of 2 leaves the single byte "M".
    written += static_cast<size_t>(n);
  }
  // The block decoder counts the padding as zero bytes.
  out.resize(written - padding);
  return out;
}

std::string Md5Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned size = Digest(EVP_md5(), data, md);
  return Hex(md, size);
}

// The digest buffer is larger than the 32 bytes SHA-256 fills, so only those are copied out.
std::array<uint8_t, 32> Sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  Digest(EVP_sha256(), data, md);
  std::array<uint8_t, 32> out{};
  std::copy(md, md + out.size(), out.begin());
  return out;
}

std::string Sha256Hex(std::string_view data) {
  auto md = Sha256(data);
  return Hex(md.data(), md.size());
}

// Hashes the file piece by piece through one buffer, so memory use does not grow with file size.
// Unlike the in-memory digests it reports failure, with an empty optional; an empty file is valid
// and gives the digest of no data.
std::optional<std::string> Sha256FileHex(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Fail(std::optional<std::string>());
  }
  std::unique_ptr<char[]> buf(new char[kSlice]);
  size_t n = 0;
  // fread returns 0 both at the end and on an error, so the loop alone cannot tell a complete file
  // from a broken read.
  while ((n = std::fread(buf.get(), 1, kSlice, file.get())) > 0) {
    if (EVP_DigestUpdate(ctx.get(), buf.get(), n) != 1) return Fail(std::optional<std::string>());
  }
  // A directory opens but fails to read; so does a file on a failing disk.
  if (std::ferror(file.get())) return std::nullopt;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &size) != 1) return Fail(std::optional<std::string>());
  return Hex(md, size);
}

// True only when the signature matches. A bad key, an unsupported key type and a library failure
// all give false, so callers cannot tell them apart.
bool VerifySignature(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem) {
  // The memory BIO takes an int length, hence the upper limit. It reads the caller's bytes in
  // place, without a copy.
  if (publicKeyPem.empty() || publicKeyPem.size() > INT_MAX || signature.empty()) return false;
  std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
  if (!bio) return Fail(false);
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return Fail(false);

  const EVP_MD* md = nullptr;
  bool rsa = false;
  if (EVP_PKEY_is_a(key.get(), "ED25519")) {
    md = nullptr;  // Ed25519 hashes internally and only signs in one shot
  } else if (EVP_PKEY_is_a(key.get(), "RSA")) {
    md = EVP_sha256();
    rsa = true;
  } else {
    return Fail(false);
  }

  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) return Fail(false);
  EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
  if (EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key.get()) != 1) return Fail(false);
  // The padding can be set only once the init call has supplied pctx, and must be set before
  // verifying. Ed25519 has no such setting.
  if (rsa && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) return Fail(false);
  int rc = EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(data),
                            data.size());
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors, so testing for non-zero would accept failures.
  if (rc != 1) return Fail(false);
  return true;
}

}  // namespace engine::crypto
