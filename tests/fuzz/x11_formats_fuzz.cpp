// What other X11 programs offer on the clipboard (file lists, HTML, text,
// bitmaps) and the desktop entries the source application is named from.

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "formats/bmp_file.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/html_block.h"
#include "platform/linux/text_codec.h"
#include "platform/linux/uri_list.h"

using namespace tessary;
using namespace tessary::x11;

namespace {

// Paths as a file list can carry them: absolute, valid UTF-8, no NUL, no line break.
std::vector<std::string> some_paths(fuzz::Input& in) {
  // Builds up to three paths, the next byte modulo 4. Each is a slash plus a sanitized text piece
  // with NUL, CR and LF removed, so every path is one the list writers can carry and the round
  // trips below must reproduce it.
  std::vector<std::string> paths;
  for (int n = in.byte() % 4; n > 0; --n) {
    std::string p = "/" + sanitize_utf8(in.text_piece());
    std::erase_if(p, [](char c) { return c == '\0' || c == '\n' || c == '\r'; });
    paths.push_back(p);
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.byte();
  const auto bytes = in.rest();
  const std::string_view text = fuzz::as_text(bytes);

  // The first byte picks one of six format families, and all remaining bytes are that family's
  // input.
  switch (which % 6) {
    case 0: {
      for (const auto& p : paths_from_uri_list(text)) FUZZ_CHECK(is_valid_utf8(p) && p.starts_with('/'));
      for (const auto& p : paths_from_gnome_copied_files(text)) FUZZ_CHECK(is_valid_utf8(p));
      // The same bytes are read a second time, now as a source of well-formed paths, whose written
      // list must parse back to exactly those paths.
      fuzz::Input again(bytes.data(), bytes.size());
      const auto paths = some_paths(again);
      FUZZ_CHECK(paths_from_uri_list(uri_list_from_paths(paths)) == paths);
      FUZZ_CHECK(paths_from_gnome_copied_files(gnome_copied_files_from_paths(paths)) == paths);
      break;
    }
    case 1: {
      if (const auto fragment = cf_html_markup(bytes)) FUZZ_CHECK(is_valid_utf8(*fragment));
      FUZZ_CHECK(is_valid_utf8(decode_html_target(bytes)));
      // The pass that only counts the size must agree with the full decode for every input.
      FUZZ_CHECK(decoded_html_size(bytes) == decode_html_target(bytes).size());
      std::string fragment = sanitize_utf8(text);
      // A fragment holding NUL is skipped, since only NUL-free fragments are required to survive
      // being wrapped and unwrapped.
      if (fragment.find('\0') == std::string::npos) {
        FUZZ_CHECK(cf_html_markup(cf_html_block(fragment)) == fragment);
      }
      break;
    }
    case 2: {
      const std::string utf8 = utf16_block_text(bytes);
      FUZZ_CHECK(is_valid_utf8(utf8) && utf8.find('\0') == std::string::npos);
      FUZZ_CHECK(utf16_block_text(utf16_block(utf8)) == utf8);
      FUZZ_CHECK(is_valid_utf8(latin1_to_utf8(bytes)));
      // Once the bytes have been made UTF-8, going back to Latin-1 and up again changes nothing.
      FUZZ_CHECK(latin1_to_utf8(utf8_to_latin1(latin1_to_utf8(bytes))) == latin1_to_utf8(bytes));
      // The bounded conversions: the same blocks, and sizes, as the plain ones.
      FUZZ_CHECK(sanitized_utf8_size(text) == sanitize_utf8(text).size());
      // With SIZE_MAX as the bound nothing is cut, so the bounded builders must equal the
      // unbounded ones.
      FUZZ_CHECK(text_block_from_utf8(bytes, SIZE_MAX) == utf16_block(sanitize_utf8(text)));
      FUZZ_CHECK(text_block_from_latin1(bytes, SIZE_MAX) == utf16_block(latin1_to_utf8(bytes)));
      break;
    }
    case 3: {
      if (const auto file = bmp_file_from_dib(bytes)) {
        // A file built from the bitmap must give back the very same bitmap bytes.
        FUZZ_CHECK(dib_from_bmp_file(*file) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      }
      (void)dib_from_bmp_file(bytes);
      break;
    }
    case 4: {
      // Whatever the bytes, every path read from the drop list must be valid UTF-8; the round trip
      // then uses paths built from the same bytes.
      for (const auto& p : drop_files_paths(bytes)) FUZZ_CHECK(is_valid_utf8(p));
      fuzz::Input again(bytes.data(), bytes.size());
      const auto paths = some_paths(again);
      FUZZ_CHECK(drop_files_paths(drop_files_block(paths)) == paths);
      break;
    }
    // Desktop entries and exec lines are only required not to crash.
    case 5: {
      (void)parse_desktop_entry(text);
      (void)exec_program(text);
      break;
    }
  }
  return 0;
}
