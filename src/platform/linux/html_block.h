#pragma once
// The "HTML Format" block that Windows programs exchange, made from and cut
// back to the plain fragment that X11 programs offer as text/html.

#include <optional>
#include <span>
#include <string>

#include "platform/linux/text_codec.h"

namespace tessary::x11 {

// Header with byte offsets, <html><body> wrapper and the fragment, then one
// 0 byte that the offsets do not count.
Bytes html_block_from_fragment(std::string_view fragment);

// The fragment between StartFragment and EndFragment (else StartHTML and
// EndHTML); absent when the header gives no valid range.
std::optional<std::string> fragment_from_html_block(std::span<const std::uint8_t> block);

// text/html as received: UTF-8, or UTF-16 when it starts with a byte-order mark.
std::string decode_html_target(std::span<const std::uint8_t> bytes);

// html_block_from_fragment(decode_html_target(bytes)), copying the markup
// once when it is plain valid UTF-8.
Bytes html_block_from_target(std::span<const std::uint8_t> bytes);

}  // namespace tessary::x11
