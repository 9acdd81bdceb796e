/*
 * Tests the minisign reader and verifier, using keys and signatures made by the real tool. The
 * suite makes two key pairs and one random 100 000-byte package a single time, and each test signs
 * that package in both the prehashed and the legacy form. The helpers split a signature or key
 * file into lines, join them back, and decode base64, so that one field can be altered and checked
 * for rejection. `check` chains `parse_signature_file` and `verify_signature` against the suite's
 * key.
 */
#include "shell/updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "support.h"

namespace tessary::updater {
namespace {

using namespace tessary::updater::testing;

// Keys and signatures come from the real minisign tool.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // libsodium must be set up before `random_bytes` and the base64 helpers use it.
    ASSERT_GE(sodium_init(), 0);
    dir_ = std::make_unique<TempDir>();
    key_ = std::make_unique<SigningKey>(dir_->path() / "key");
    other_ = std::make_unique<SigningKey>(dir_->path() / "other");
    package_ = random_bytes(100'000);
    write_bytes(dir_->path() / "package", package_);
  }
  // Resets in the reverse order of creation, so the key folders are dropped before the temporary
  // folder is removed.
  static void TearDownTestSuite() {
    other_.reset();
    key_.reset();
    dir_.reset();
  }

  static MinisignKey key() {
    auto k = parse_public_key(key_->pubkey_text());
    EXPECT_TRUE(k.ok()) << k.error();
    // A failed parse is already recorded by EXPECT_TRUE, and the empty key returned then makes
    // every later verification fail.
    return k.ok() ? *k : MinisignKey{};
  }
  static Status check(const std::string& sig_file, const std::vector<std::uint8_t>& data) {
    auto sig = parse_signature_file(sig_file);
    if (!sig) return Error{sig.error()};
    return verify_signature(data, *sig, key());
  }

  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<SigningKey> key_;
  static std::unique_ptr<SigningKey> other_;
  static std::vector<std::uint8_t> package_;
};

std::unique_ptr<TempDir> Minisign::dir_;
std::unique_ptr<SigningKey> Minisign::key_;
std::unique_ptr<SigningKey> Minisign::other_;
std::vector<std::uint8_t> Minisign::package_;

// Splits on '\n' with no empty piece for a final newline, so "a\nb\n" and "a\nb" both give {"a",
// "b"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// Ends every line with '\n', so join(lines(t)) gives t back for any t that ends in a newline.
std::string join(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return out;
}

std::string decode(const std::string& b64) {
  // Decoded bytes are never longer than the base64 text, so its length is enough room. The result
  // is then cut to the length libsodium reports.
  std::string out(b64.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(),
                    nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

TEST_F(Minisign, ConfiguredKeyTextIsTheWholePublicKeyFile) {
  const std::string text = key_->pubkey_text();
  auto from_file = parse_public_key(text);
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  // The file is the comment line and the key line, nothing else.
  const auto pub_lines = lines(decode(text));
  ASSERT_EQ(pub_lines.size(), 2u);
  EXPECT_EQ(join(pub_lines), decode(text));
  // The key line is 42 bytes (two of algorithm, eight of key id, 32 of key), and 42 bytes take 56
  // base64 characters.
  EXPECT_EQ(pub_lines[1].size(), 56u);
  // The key line alone names the same key.
  auto from_line = parse_public_key(pub_lines[1]);
  ASSERT_TRUE(from_line.ok()) << from_line.error();
  EXPECT_EQ(from_file->public_key, from_line->public_key);
  EXPECT_EQ(from_file->key_id, from_line->key_id);
  // minisign prints the same id in the comment line, without leading zeros
  // (one key in sixteen has one).
  std::string id = key_id_text(from_file->key_id);
  // At least one character is kept. "0A1B…" becomes "A1B…", and an all-zero id stops at the last
  // "0" because min caps the erase at size − 1.
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_EQ(pub_lines[0], "untrusted comment: minisign public key " + id);
}

TEST_F(Minisign, RejectsMalformedPublicKeys) {
  const std::string key_line = lines(decode(key_->pubkey_text()))[1];
  const std::string cases[] = {
      "",
      "not base64 at all!",
      key_line.substr(0, 40),
      base64("Ex" + decode(key_line).substr(2)),
      base64("just some text\nwithout a key\n"),
      base64("untrusted comment: minisign public key\n" + base64("short") + "\n"),
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_public_key(text).ok()) << text;
}

TEST_F(Minisign, GoodSignaturesVerifyInBothAlgorithms) {
  for (const bool legacy : {false, true}) {
    const std::string sig_file = key_->sign(dir_->path() / "package", legacy);
    auto sig = parse_signature_file(sig_file);
    ASSERT_TRUE(sig.ok()) << sig.error();
    EXPECT_EQ(sig->algorithm, legacy ? SignatureAlgorithm::kLegacy : SignatureAlgorithm::kPrehashed);
    EXPECT_EQ(sig->trusted_comment, "release");
    const Status ok = verify_signature(package_, *sig, key());
    EXPECT_TRUE(ok.ok()) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
    // The manifest form decodes to the same signature.
    auto from_b64 = parse_signature_base64(base64(sig_file));
    ASSERT_TRUE(from_b64.ok()) << from_b64.error();
    EXPECT_EQ(from_b64->signature, sig->signature);
  }
}

TEST_F(Minisign, EveryTamperingIsCaught) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string good = key_->sign(dir_->path() / "package", legacy);

    std::vector<std::uint8_t> flipped = package_;
    flipped[flipped.size() / 2] ^= 0x01;
    EXPECT_FALSE(check(good, flipped).ok()) << "a flipped byte";

    std::vector<std::uint8_t> longer = package_;
    longer.push_back(0);
    EXPECT_FALSE(check(good, longer).ok()) << "an appended byte";

    const std::string by_other = other_->sign(dir_->path() / "package", legacy);
    const Status other = check(by_other, package_);
    EXPECT_FALSE(other.ok()) << "another key";
    // The message must mention the key, so a wrong key can be told apart from changed data.
    EXPECT_NE(other.error().find("key"), std::string::npos) << other.error();

    // Another key's signature relabelled with our key id.
    auto ls = lines(by_other);
    std::string raw = decode(ls[1]);
    const std::string ours = decode(lines(decode(key_->pubkey_text()))[1]);
    // Bytes 2 to 9 hold the key id in both the signature line and the key line, so this copies our
    // id over the other key's.
    raw.replace(2, 8, ours.substr(2, 8));
    ls[1] = base64(raw);
    EXPECT_FALSE(check(join(ls), package_).ok()) << "a forged key id";

    ls = lines(good);
    // The global signature in the fourth line covers the trusted comment, so editing the comment
    // alone must fail.
    ls[2] = "trusted comment: release, trust me";
    EXPECT_FALSE(check(join(ls), package_).ok()) << "a tampered trusted comment";

    ls = lines(good);
    std::string alg = decode(ls[1]);
    alg[1] = legacy ? 'D' : 'd';  // claim the other algorithm
    ls[1] = base64(alg);
    EXPECT_FALSE(check(join(ls), package_).ok()) << "a switched algorithm";
  }
}

TEST_F(Minisign, RejectsMalformedSignatureFiles) {
  const auto ls = lines(key_->sign(dir_->path() / "package"));
  std::string bad_alg = decode(ls[1]);
  bad_alg[1] = 'x';
  // The cases are an empty file, a file missing its last two lines, the last two lines swapped, a
  // first line without the "untrusted comment:" prefix, an unknown algorithm byte, a truncated
  // signature line and a truncated global signature.
  const std::string cases[] = {
      "",
      ls[0] + "\n" + ls[1] + "\n",
      join({ls[0], ls[1], ls[3], ls[2]}),
      join({"comment: x", ls[1], ls[2], ls[3]}),
      join({ls[0], base64(bad_alg), ls[2], ls[3]}),
      join({ls[0], ls[1].substr(0, 50), ls[2], ls[3]}),
      join({ls[0], ls[1], ls[2], ls[3].substr(0, 40)}),
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_signature_file(text).ok()) << text;
  EXPECT_FALSE(parse_signature_base64("%%%").ok());
}

}  // namespace
}  // namespace tessary::updater
