// The "HTML Format" block that other applications put on the clipboard.

#include <cstdint>
#include <string>

#include "base/text.h"
#include "formats/cf_html.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> block(data, size);
  if (const auto fragment = cf_html_fragment(block)) {
    FUZZ_CHECK(is_valid_utf8(*fragment));
    FUZZ_CHECK(!is_blank(*fragment));
  }

  fuzz::Input in(data, size);
  const std::string key = in.text_piece();
  (void)parse_cf_html_offset(fuzz::as_text(in.rest()), key);

  // Any fragment the program writes reads back unchanged. A NUL ends the
  // block, so no fragment read from one holds it.
  std::string fragment = sanitize_utf8(fuzz::as_text(block));
  if (fragment.find('\0') == std::string::npos) {
    const auto back = cf_html_fragment(cf_html_block(fragment));
    if (is_blank(fragment)) {
      FUZZ_CHECK(!back);
    } else {
      FUZZ_CHECK(back && *back == fragment);
    }
  }
  return 0;
}
