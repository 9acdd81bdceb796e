#pragma once
// The "HTML Format" block: an ASCII header of byte offsets, then the HTML.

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

// The fragment between the header's start and end offsets, absent when the
// offsets are missing or out of order or the fragment is blank.
std::optional<std::string> cf_html_fragment(std::span<const std::uint8_t> block);

// The block the program writes for a fragment, ending in one 0 byte.
std::vector<std::uint8_t> cf_html_block(std::string_view fragment);

}  // namespace tessary
