/*
 * Tests the file-list block. drop_files_block writes a 20-byte header whose first field is the
 * list offset, with a wide flag at byte 16, then each path as NUL-terminated UTF-16LE and a final
 * zero unit. drop_files_paths reads wide and narrow lists at the stated offset, replaces unpaired
 * surrogates with U+FFFD, keeps an unterminated last path, and returns an empty list for a short
 * header or an offset outside the block.
 */
#include "formats/drop_files.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offset 20 little-endian in bytes 0 to 3 and 1 at byte 16 marking wide characters; every other
// byte is zero.
const Bytes kHeader = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

Bytes with_header(Bytes list, const Bytes& header = kHeader) {
  list.insert(list.begin(), header.begin(), header.end());
  return list;
}

TEST(DropFilesBlock, Bytes) {
  EXPECT_EQ(drop_files_block({}), with_header({0, 0}));
  // 22 = the 20-byte header plus the single zero unit that ends an empty list.
  EXPECT_EQ(drop_files_block({}).size(), 22u);
  // "/a" and a character outside the basic plane as a surrogate pair.
  EXPECT_EQ(drop_files_block({"/a", "\U0001F600"}),
            with_header({'/', 0, 'a', 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0, 0}));
}

TEST(DropFilesPaths, RoundTrip) {
  const std::vector<std::string> paths = {"/home/u/a b.txt", "/tmp/caf\u00e9", "/\U0001F600"};
  EXPECT_EQ(drop_files_paths(drop_files_block(paths)), paths);
}

TEST(DropFilesPaths, Blocks) {
  const Bytes narrow_header = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes far_offset = {24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes block;
    std::vector<std::string> expected;
  };
  // An offset below 20 falls inside the header and is rejected. Otherwise the offset is obeyed, so
  // far_offset (24) skips the four 9 bytes.
  const Case cases[] = {
      {"no entries", with_header({0, 0}), {}},
      {"short header", Bytes(19, 0), {}},
      {"offset past the end", {99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {}},
      // Read from there, the wide flag would be a one-character path.
      {"offset inside the header", {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {}},
      {"unpaired surrogate", with_header({'x', 0, 0x00, 0xD8, 0, 0, 0, 0}), {"x\uFFFD"}},
      {"unterminated last path", with_header({'a', 0, 0, 0, 'b', 0}), {"a", "b"}},
      {"narrow paths", with_header({'/', 'a', 0, '/', 'b', 0, 0}, narrow_header), {"/a", "/b"}},
      {"list at its offset", with_header({9, 9, 9, 9, 'q', 0, 0, 0, 0, 0}, far_offset), {"q"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drop_files_paths(c.block), c.expected) << c.name;
  }
}

TEST(DropFiles, BuildsTheWideBlock) {
  Bytes block = drop_files_block({"/a", "/b"});
  Bytes expected = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                    '/', 0, 'a', 0, 0, 0, '/', 0, 'b', 0, 0, 0, 0, 0};
  EXPECT_EQ(block, expected);
  EXPECT_EQ(drop_files_block({}).size(), 22u);
}

TEST(DropFiles, ReadsWideNarrowAndRejectsBadBlocks) {
  const std::vector<std::string> paths = {"/tmp/\xF0\x9F\x98\x80", "/x"};
  EXPECT_EQ(drop_files_paths(drop_files_block(paths)), paths);

  Bytes narrow = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '/', 'n', 0, 0};
  EXPECT_EQ(drop_files_paths(narrow), (std::vector<std::string>{"/n"}));

  EXPECT_TRUE(drop_files_paths(Bytes(10, 0)).empty());
  Bytes bad_offset = drop_files_block({"/a"});
  // An offset of 200 lies past the end of the block, so no paths are read.
  bad_offset[0] = 200;
  EXPECT_TRUE(drop_files_paths(bad_offset).empty());
}


}  // namespace
}  // namespace tessary
