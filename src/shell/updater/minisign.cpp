/*
 * Parses minisign public keys and signature files and checks signatures with libsodium. Text is
 * split into lines, trimmed and base64-decoded, and the decoded bytes are cut at fixed offsets
 * into key ids, keys and signatures. `verify_signature` first matches the key ids, then checks the
 * signature over the data or over its BLAKE2b hash, then the global signature over the signature
 * bytes followed by the trusted comment.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessary::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Initialises libsodium once, on the first call, and remembers whether that worked.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strips carriage returns, newlines, spaces and tabs from the end and spaces and tabs from the
// front, so CRLF files and padded configuration text still decode.
std::string_view trim_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  // Sized for the decoded length plus slack: 56 base64 characters give 45 bytes of room for a
  // 42-byte key. The final size comes from libsodium.
  out.resize(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  return true;
}

// Splits on '\n' only, so a '\r' stays on each line; a trailing newline adds no empty last line,
// so "a\nb\n" gives two lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Result<MinisignKey> key_from_line(std::string_view line) {
  std::vector<std::uint8_t> raw;
  if (!decode_base64(trim_line_end(line), raw)) return error("the public key is not valid base64");
  // 42 bytes: the two-letter "Ed" tag, the 8-byte key id and the 32-byte Ed25519 key.
  if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd')
    return error("the public key is not a minisign Ed25519 key");
  MinisignKey key;
  std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw.begin() + 10, 32, key.public_key.begin());
  return key;
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are printed last first, so an id stored as 01 02 … 08 prints as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(kHex[*it >> 4]);
    out.push_back(kHex[*it & 0xF]);
  }
  return out;
}

Result<MinisignKey> parse_public_key(std::string_view base64_text) {
  if (!sodium_ready()) return error("libsodium could not be initialised");
  std::vector<std::uint8_t> raw;
  const std::string_view text = trim_line_end(base64_text);
  if (!decode_base64(text, raw)) return error("the public key is not valid base64");
  // A 42-byte decode means the text was the key line itself; key_from_line decodes it again.
  if (raw.size() == 42) return key_from_line(text);
  // The whole ".pub" file: a comment line, then the key line.
  const std::string_view file(reinterpret_cast<const char*>(raw.data()), raw.size());
  const auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix))
    return error("the public key is neither a minisign key nor a minisign public-key file");
  return key_from_line(lines[1]);
}

Result<MinisignSignature> parse_signature_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return error("the signature is not a minisign signature file");
  MinisignSignature sig;
  std::vector<std::uint8_t> raw;
  // 74 bytes: the two-letter algorithm tag, the 8-byte key id and the 64-byte signature. `raw` is
  // reused below, and each decode resizes it.
  if (!decode_base64(trim_line_end(lines[1]), raw) || raw.size() != 74)
    return error("the signature line is malformed");
  if (raw[0] == 'E' && raw[1] == 'd') {
    sig.algorithm = SignatureAlgorithm::kLegacy;
  } else if (raw[0] == 'E' && raw[1] == 'D') {
    sig.algorithm = SignatureAlgorithm::kPrehashed;
  } else {
    return error("the signature uses an unsupported algorithm");
  }
  std::copy_n(raw.begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw.begin() + 10, 64, sig.signature.begin());
  // Only a trailing '\r' is removed, not spaces, because the global signature is checked over
  // exactly these bytes.
  std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  if (comment.ends_with('\r')) comment.remove_suffix(1);
  sig.trusted_comment = std::string(comment);
  if (!decode_base64(trim_line_end(lines[3]), raw) || raw.size() != 64)
    return error("the global signature line is malformed");
  std::copy_n(raw.begin(), 64, sig.global_signature.begin());
  return sig;
}

Result<MinisignSignature> parse_signature_base64(std::string_view base64_text) {
  if (!sodium_ready()) return error("libsodium could not be initialised");
  std::vector<std::uint8_t> raw;
  if (!decode_base64(trim_line_end(base64_text), raw)) return error("the signature is not valid base64");
  return parse_signature_file(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

Status verify_signature(std::span<const std::uint8_t> data, const MinisignSignature& sig,
                        const MinisignKey& key) {
  if (!sodium_ready()) return error("libsodium could not be initialised");
  if (sig.key_id != key.key_id)
    return error("the signature was made with key " + key_id_text(sig.key_id) + ", not with key " +
                 key_id_text(key.key_id));
  int rc;
  if (sig.algorithm == SignatureAlgorithm::kPrehashed) {
    // The prehash is an unkeyed BLAKE2b digest of crypto_generichash_BYTES_MAX (64) bytes, and the
    // Ed25519 signature is checked over that digest.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                     key.public_key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(),
                                     key.public_key.data());
  }
  if (rc != 0) return error("the signature does not match the package");
  // The global signature covers the 64 signature bytes followed by the trusted comment, so an
  // altered comment fails even when the package signature holds.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0)
    return error("the trusted comment's signature is invalid");
  return {};
}

}  // namespace tessary::updater
