/*
 * Checks the values built into app_context(): the identity, the single main window and its flags,
 * the updater plugin settings, the compressed page files and the icons. The unbase64 helper lets
 * the updater test look inside the encoded public key.
 */
#include "app_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessary::config {

extern const char* const kUpdateEndpoint;
extern const char* const kUpdatePubkey;

namespace {

// Minimal base64 decoder for the public-key check.
std::string unbase64(std::string_view in) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Each character adds six bits to value, and whenever eight or more are waiting the oldest eight
  // are emitted as a byte. For "QQ==", the first Q gives 16 with 6 bits and the second makes 1040
  // with 12 bits, so the byte 1040 >> 4 = 65 ('A') is emitted; the '=' then ends the loop. Any
  // character outside the alphabet, a newline included, returns an empty string.
  std::string out;
  int bits = 0, value = 0;
  for (char c : in) {
    if (c == '=') break;
    auto pos = alphabet.find(c);
    if (pos == std::string::npos) return "";
    value = (value << 6) | static_cast<int>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

TEST(Config, Identity) {
  auto c = app_context();
  EXPECT_EQ(c.identity.product_name, "Tessary");
  EXPECT_EQ(c.identity.version, "1.0.30");
  EXPECT_EQ(c.identity.semver, (shell::SemVer{1, 0, 30, "", ""}));
  EXPECT_EQ(c.identity.identifier, "com.morwick.tessary");
}

TEST(Config, MainWindow) {
  auto c = app_context();
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tessary");
  EXPECT_EQ(w.width, 440);
  EXPECT_EQ(w.height, 520);
  EXPECT_TRUE(w.create && w.center && w.transparent && w.always_on_top && w.skip_taskbar &&
              w.visible_on_all_workspaces && w.focus);
  EXPECT_FALSE(w.visible || w.decorations || w.resizable || w.content_protected || w.always_on_bottom);
}

// A build names an update endpoint and key, or neither and then gives the
// updater no settings at all.
TEST(Config, UpdaterSettings) {
  auto c = app_context();
  if (*kUpdateEndpoint == '\0') {
    EXPECT_EQ(*kUpdatePubkey, '\0');
    EXPECT_TRUE(c.plugins.empty()) << c.plugins.dump();
    return;
  }
  ASSERT_EQ(c.plugins.size(), 1u);
  const auto& u = c.plugins.at("updater");
  ASSERT_EQ(u.size(), 2u);
  ASSERT_EQ(u.at("endpoints").size(), 1u);
  std::string endpoint = u.at("endpoints")[0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/updates/latest.json")) << endpoint;
  std::string pubkey = u.at("pubkey");
  EXPECT_EQ(pubkey.size(), 152u);
  std::string file = unbase64(pubkey);
  EXPECT_TRUE(file.starts_with("untrusted comment: ")) << file;
  // The key line: "Ed", an 8-byte key id and a 32-byte key, in base64.
  auto nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  // 56 base64 characters decode to 56 × 6 / 8 = 42 bytes: the 2-byte prefix, the 8-byte key id and
  // the 32-byte key.
  std::string key = unbase64(file.substr(nl + 1, 56));
  EXPECT_EQ(key.size(), 42u);
  EXPECT_TRUE(key.starts_with("Ed"));
}

TEST(Config, PageFilesDecompressToTheirPlainSize) {
  auto c = app_context();
  ASSERT_FALSE(c.page_files.empty());
  bool entry = false;
  // Every page file must decompress to exactly its recorded plain size under a key beginning with
  // /. The entry document must be among them, with its root element.
  for (const auto& f : c.page_files) {
    auto plain = shell::decompress(f);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain->size(), f.plain_size) << f.key;
    EXPECT_TRUE(f.key.starts_with("/")) << f.key;
    if (f.key == "/index.html") {
      entry = true;
      EXPECT_NE(plain->find("<div id=\"root\""), std::string::npos);
    }
  }
  EXPECT_TRUE(entry);
}

TEST(Config, Icons) {
  auto c = app_context();
  ASSERT_TRUE(c.default_window_icon.has_value());
  EXPECT_EQ(c.default_window_icon->width, 128u);
  EXPECT_EQ(c.default_window_icon->pixels.size(), 128u * 128u * 4u);
  // The mark is drawn on a transparent background: both kinds of pixel occur.
  const auto& px = c.default_window_icon->pixels;
  bool clear = false, opaque = false;
  // Alpha is the fourth byte of each RGBA pixel, so the loop starts at index 3 and steps by 4 over
  // the 128 × 128 × 4 bytes.
  for (std::size_t i = 3; i < px.size(); i += 4) (px[i] == 0 ? clear : opaque) = true;
  EXPECT_TRUE(clear && opaque);
  auto tray = tray_icon_png();
  ASSERT_GT(tray.size(), 8u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G'};
  // Only the first four bytes of the PNG signature are compared; the size check above keeps that
  // read inside the data.
  EXPECT_TRUE(std::equal(tray.begin(), tray.begin() + 4, signature));
}

}  // namespace
}  // namespace tessary::config
