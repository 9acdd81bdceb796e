#pragma once
// The "HTML Format" block: an ASCII header of byte offsets, then the HTML.
// The one implementation, for the clipboard reader and writer and for the
// X11 backend that offers it as text/html.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The number on the first line that begins with `key` and holds an unsigned
// decimal (optional "+", blanks around it allowed); absent when none does.
std::optional<std::uint64_t> parse_cf_html_offset(std::string_view header, std::string_view key);

// The markup between StartFragment and EndFragment (else StartHTML and
// EndHTML) as valid UTF-8, blank or not; absent when the header gives no
// valid range.
std::optional<std::string> cf_html_markup(std::span<const std::uint8_t> block);

// The same, also absent when the fragment is blank: what a clip takes as HTML.
std::optional<std::string> cf_html_fragment(std::span<const std::uint8_t> block);

// The block the program writes for a fragment, ending in one 0 byte.
std::vector<std::uint8_t> cf_html_block(std::string_view fragment);

}  // namespace tessary
