/*
 * Checks how bundled page files are looked up by request path, how their compressed bytes are
 * expanded and checked, and which MIME type each path is served with. TestPages builds a list of
 * files from plain text, and find_page_file and decompress are exercised on that list.
 */
#include "shell/page_files.h"

#include "test_pages.h"

#include <gtest/gtest.h>


namespace tessary::shell {
namespace {

using Pages = test_support::TestPages;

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
  // An exact match wins, so /about serves its own file even though /about.html exists; /help finds
  // help.html and /docs finds docs/index.html; anything else, including a missing asset, "/" and
  // the empty path, falls back to /index.html.
  for (const auto& c : cases) EXPECT_EQ(served(p.files(), c.path), c.body) << c.path;
}

TEST(PageFiles, WithoutEntryDocumentUnknownPathsFindNothing) {
  Pages p;
  p.add("/a.js", "a");
  // The fallback depends on /index.html being present; without it an unknown path yields null.
  EXPECT_EQ(find_page_file(p.files(), "/b.js"), nullptr);
}

TEST(PageFiles, DecompressChecksThePlainSize) {
  Pages p;
  p.add("/index.html", std::string(5000, 'x'));
  EXPECT_TRUE(decompress(p.at(0)).ok());
  // The stored plain size has to equal the expanded length exactly; being off by one in either
  // direction is an error.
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
  // The error text names the file's path so a failing page can be traced.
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
