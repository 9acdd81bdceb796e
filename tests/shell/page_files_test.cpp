#include "shell/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace tessary::shell {
namespace {

// Page files made in the test: the stored bytes are real Brotli streams.
class Pages {
 public:
  void add(std::string_view key, std::string plain) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
    out.resize(size);
    keys_.emplace_back(key);
    stored_.push_back(std::move(out));
    files_.push_back({keys_.back(), stored_.back().data(), stored_.back().size(), plain.size()});
  }
  std::span<const PageFile> files() const { return files_; }
  PageFile& at(std::size_t i) { return files_[i]; }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> stored_;
  std::vector<PageFile> files_;
};

std::string served(std::span<const PageFile> files, std::string_view path) {
  const PageFile* f = find_page_file(files, path);
  if (!f) return "<none>";
  auto r = decompress(*f);
  return r.ok() ? *r : "<error>";
}

TEST(PageFiles, LookupOrder) {
  Pages p;
  p.add("/index.html", "entry");
  p.add("/about", "about itself");
  p.add("/about.html", "about.html");
  p.add("/help.html", "help.html");
  p.add("/docs/index.html", "docs index");
  p.add("/assets/app.js", "script");
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/index.html", "entry"},     {"/assets/app.js", "script"}, {"/about", "about itself"},
      {"/help", "help.html"},       {"/docs", "docs index"},      {"/settings", "entry"},
      {"/assets/missing.js", "entry"}, {"/", "entry"},              {"", "entry"},
  };
  for (const auto& c : cases) EXPECT_EQ(served(p.files(), c.path), c.body) << c.path;
}

TEST(PageFiles, WithoutEntryDocumentUnknownPathsFindNothing) {
  Pages p;
  p.add("/a.js", "a");
  EXPECT_EQ(find_page_file(p.files(), "/b.js"), nullptr);
}

TEST(PageFiles, DecompressChecksThePlainSize) {
  Pages p;
  p.add("/index.html", std::string(5000, 'x'));
  EXPECT_TRUE(decompress(p.at(0)).ok());
  p.at(0).plain_size = 4999;
  EXPECT_FALSE(decompress(p.at(0)).ok());
  p.at(0).plain_size = 5001;
  EXPECT_FALSE(decompress(p.at(0)).ok());
}

TEST(PageFiles, CorruptStreamIsAnError) {
  const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  PageFile f{"/index.html", junk, sizeof junk, 10};
  auto r = decompress(f);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("/index.html"), std::string::npos);
}

TEST(PageFiles, MimeTypes) {
  EXPECT_EQ(page_mime_type("/index.html"), "text/html");
  EXPECT_EQ(page_mime_type("/assets/index-1.js"), "text/javascript");
  EXPECT_EQ(page_mime_type("/assets/index-1.css"), "text/css");
  EXPECT_EQ(page_mime_type("/tessary-mark.svg"), "image/svg+xml");
  EXPECT_EQ(page_mime_type("/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace tessary::shell
