#pragma once
// text/html as X11 programs offer it, to and from the "HTML Format" block
// (formats/cf_html.h).

#include <span>
#include <string>

#include "platform/linux/text_codec.h"

namespace tessary::x11 {

// text/html as received: UTF-8, or UTF-16 when it starts with a byte-order mark.
std::string decode_html_target(std::span<const std::uint8_t> bytes);

// cf_html_block(decode_html_target(bytes)), copying the markup once when it
// is plain valid UTF-8.
Bytes html_block_from_target(std::span<const std::uint8_t> bytes);

// decode_html_target(bytes).size(), without decoding.
std::size_t decoded_html_size(std::span<const std::uint8_t> bytes);

}  // namespace tessary::x11
