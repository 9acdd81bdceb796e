#pragma once
// Minisign public keys and signatures, checked with libsodium.
//
// A public key is "Ed" + an 8-byte key id + a 32-byte Ed25519 key, in base64;
// the configured text may also be the base64 of a whole ".pub" file (its
// comment line and that key line). A signature file holds an untrusted
// comment, the signature line ("Ed" legacy: over the data itself; "ED"
// prehashed: over its BLAKE2b-512), a trusted comment and the global
// signature over the signature and the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

enum class SignatureAlgorithm { kLegacy, kPrehashed };

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::kPrehashed;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits, little-endian.
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

// Accepts the base64 of a ".pub" file or of the key line alone.
Result<MinisignKey> parse_public_key(std::string_view base64_text);
// The text of a ".minisig" file.
Result<MinisignSignature> parse_signature_file(std::string_view text);
// The base64 of a ".minisig" file, as release manifests carry it.
Result<MinisignSignature> parse_signature_base64(std::string_view base64_text);

// Checks the key id, the signature over `data` and the global signature.
Status verify_signature(std::span<const std::uint8_t> data, const MinisignSignature& sig,
                        const MinisignKey& key);

}  // namespace tessary::updater
