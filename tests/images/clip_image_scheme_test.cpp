/*
 * Drives serve_clip_image with many request paths against a store that holds an image clip (12), a
 * text clip (13) and files in the images and icons folders. Each accepted path must answer 200
 * with the file's bytes and fixed headers; each rejected one must give a bare 404.
 * content_type_for and percent_decode are also checked on their own. SetUp opens the store before
 * insert runs, because insert writes through store_ptr_.
 */
#include "history/images/clip_image_scheme.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../history/store_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

class ClipImageScheme : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fs::create_directories(dir_ / "icons");
    // insert dereferences store_ptr_, so the store is opened before the first insert.
    store_ptr_ = &open_store();
    // Clip 12 is an image, clip 13 text; files exist for both.
    insert(12, ClipKind::image);
    insert(13, ClipKind::text);
    // Each file holds its own name, so a response body shows which file was served; 99-thumb.png
    // has no clip 99, so it shows whether a thumbnail needs a row.
    for (const char* f : {"12.png", "12-thumb.png", "12-link.png", "13.png", "99-thumb.png"}) write(dir_ / "images" / f, f);
    write(dir_ / "icons" / "mytool.png", "icon:mytool");
    write(dir_ / "icons" / "caftool.png", "icon:caftool");
    // "...png" is the name a sanitised ".." request is expected to reach.
    write(dir_ / "icons" / "...png", "icon:dots");
    // secret.png sits beside the icons folder, the target of the traversal cases, and must never
    // come back.
    write(dir_ / "secret.png", "outside");
  }
  void insert(uint64_t id, ClipKind kind) {
    Clip c;
    c.id = id;
    c.kind = kind;
    c.text = "clip";
    insert_clip(*store_ptr_, c, {}, 100);
  }
  // Binary mode keeps the bytes exact, so body comparisons match the content string.
  static void write(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }
  HistoryStore* store_ptr_ = nullptr;
};

TEST_F(ClipImageScheme, PathForms) {
  // Expected body, or empty for 404.
  const std::pair<std::string, std::string> cases[] = {
      {"/thumb/12", "12-thumb.png"},
      {"//thumb/12", "12-thumb.png"},
      {"thumb/12", "12-thumb.png"},
      {"thumb/+12", "12-thumb.png"},
      {"thumb/012", "12-thumb.png"},
      {"/thumb/99", "99-thumb.png"},  // no clip needed for a thumbnail
      {"/link/12", "12-link.png"},
      {"/full/12", "12.png"},
      {"/full/13", ""},  // a text clip, even though 13.png exists
      {"/full/99", ""},  // no such clip
      {"/thumb/-1", ""},
      {"/thumb/12/", ""},
      {"/thumb/", ""},
      {"/thumb/+", ""},
      {"/thumb/++12", ""},
      {"/thumb/ 12", ""},
      {"/thumb/1 2", ""},
      {"/thumb/18446744073709551616", ""},  // overflows 64 bits
      {"/thumb/0x0c", ""},
      {"/Thumb/12", ""},
      {"/image/12", ""},
      {"/icon", ""},
      {"icon", ""},
      {"", ""},
      {"/", ""},
      {"/thumb/12?v=2", "12-thumb.png"},
      {"/icon/mytool", "icon:mytool"},
      {"/icon/my%20tool", "icon:mytool"},
      {"/icon/caf%C3%A9%20tool", "icon:caftool"},
      {"/icon/caf\xc3\xa9 tool", "icon:caftool"},
      {"/icon/mytool?size=64", "icon:mytool"},
      {"/icon/missing", ""},
      {"/icon/..%2F..%2Fsecret", ""},
      {"/icon/../secret", ""},
      {"/icon/..%2fsecret", ""},
      {"/icon/%2E%2E%2Fsecret", ""},
      {"/icon/..", "icon:dots"},  // "..", sanitised, names "...png" inside the folder
      {"/icon/secret%00", ""},
      {"/icon/my%00tool", "icon:mytool"},
      {"/thumb/..%2F12", ""},
      {"/thumb/../12", ""},
      {"/full/12%00", ""},
      {"/link/12.png", ""},
  };
  for (const auto& [path, body] : cases) {
    const ClipImageResponse r = serve_clip_image(*store_ptr_, path);
    // A 404 carries no headers and no body, not just a status.
    if (body.empty()) {
      EXPECT_EQ(r.status, 404) << path;
      EXPECT_TRUE(r.headers.empty()) << path;
      EXPECT_TRUE(r.body.empty()) << path;
      continue;
    }
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), body) << path;
    // The header list is compared in order and is the same for icons as for clip images, PNG type
    // included.
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "image/png"},
                                                                            {"Cache-Control", "max-age=3600"}}))
        << path;
  }
}

// Only the exact lowercase extensions map to other types: "a.JPG", no extension and ".gif" fall
// back to image/png, while "a.tar.gif" is read by its last extension.
TEST(ClipImageSchemeParts, ContentTypeByExactExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "image/png"},   {"a.jpg", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.webp", "image/webp"},
      {"a.gif", "image/gif"},   {"a.JPG", "image/png"},  {"a", "image/png"},        {".gif", "image/png"},
      {"a.tar.gif", "image/gif"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// Malformed or cut-off escapes stay as written, "+" stays a plus, and a decoded byte that is not
// valid UTF-8 becomes U+FFFD.
TEST(ClipImageSchemeParts, PercentDecoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"}, {"%41%62", "Ab"}, {"100%", "100%"}, {"%zz", "%zz"}, {"%4", "%4"},
      {"a+b", "a+b"},   {"%C3%A9", "\u00e9"}, {"%FF", "\uFFFD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

}  // namespace
}  // namespace tessary
