// Masking runs over every copied text.

#include <cstdint>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "sensitive/mask.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // Copied text reaches masking as UTF-8; raw bytes must not crash it either.
  (void)mask_sensitive(raw);
  const std::string text = sanitize_utf8(raw);
  if (const auto masked = mask_sensitive(text)) {
    // A text already masked (a key's body of bullets) masks to itself.
    FUZZ_CHECK(is_valid_utf8(*masked));
    FUZZ_CHECK(masked->find("\xE2\x80\xA2") != std::string::npos);
  }
  return 0;
}
