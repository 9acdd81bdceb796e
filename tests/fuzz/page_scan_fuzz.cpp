// What a link preview takes from a fetched web page.

#include <cstdint>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "links/page_scan.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The page is made valid UTF-8 before it is scanned, as the fetch does.
  const std::string page = sanitize_utf8({reinterpret_cast<const char*>(data), size});
  const PageMeta meta = scan_meta(page);
  if (meta.title) FUZZ_CHECK(page.find(*meta.title) != std::string::npos);
  if (meta.image) FUZZ_CHECK(page.find(*meta.image) != std::string::npos);
  if (const auto title = page_title(page, meta)) {
    FUZZ_CHECK(!title->empty());
    FUZZ_CHECK(is_valid_utf8(*title));
  }

  // Every entity is longer than what it stands for.
  const std::string decoded = decode_entities(page);
  FUZZ_CHECK(decoded.size() <= page.size());
  FUZZ_CHECK(is_valid_utf8(decoded));
  if (page.find('&') == std::string::npos) FUZZ_CHECK(decoded == page);
  if (const auto normal = normalize_title(page)) FUZZ_CHECK(!normal->empty());
  return 0;
}
