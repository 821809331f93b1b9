#pragma once
// Small crypto toolbox: AES for the save files, Base64, hashes for content
// manifests, and signature checks for downloaded code.
//
// Every function is total: bad input (wrong key length, corrupt data, a bad
// key file) gives nullopt or false, never an exception or a crash, because
// most input here comes from disk or the network.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// AES-256-CBC with PKCS7 padding. `key` must be exactly 32 bytes and `iv`
// exactly 16, else nullopt. Decrypting a text whose size is not a non-zero
// multiple of 16 or whose padding does not check out gives nullopt. (A wrong
// key is not always detected: its garbage may happen to end in valid
// padding, so callers that must know have to check the content.)
std::optional<std::string> AesCbcEncrypt(std::string_view plain, std::string_view key,
                                         std::string_view iv);
std::optional<std::string> AesCbcDecrypt(std::string_view cipher, std::string_view key,
                                         std::string_view iv);

// Standard alphabet with "=" padding, one line without breaks.
std::string Base64Encode(std::string_view data);
// White space anywhere is skipped (files end in a line break). Anything else
// outside the alphabet, a length that is not a multiple of four, or "=" other
// than as the last one or two characters gives nullopt.
std::optional<std::string> Base64Decode(std::string_view text);

// Lower-case hex digests.
std::string Md5Hex(std::string_view data);
std::string Sha256Hex(std::string_view data);
std::array<uint8_t, 32> Sha256(std::string_view data);
// Streams the file; nullopt when it cannot be opened or read.
std::optional<std::string> Sha256FileHex(const std::filesystem::path& path);

// Whether `signature` over `data` was made with the private key of the PEM
// public key ("-----BEGIN PUBLIC KEY-----"). Ed25519 keys verify a plain
// Ed25519 signature; RSA keys a SHA-256, PKCS#1 v1.5 signature. Any other
// key type, a bad PEM or a wrong signature gives false.
bool VerifySignature(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem);

}  // namespace engine::crypto
