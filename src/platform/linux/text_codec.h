#pragma once
// X11 text targets: UTF-8, or Latin-1 for STRING. The Unicode text block
// they map to is formats/utf16_bytes.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessary::x11 {

using Bytes = std::vector<std::uint8_t>;

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);
// Characters above U+00FF become '?'.
Bytes utf8_to_latin1(std::string_view text);

// The size of `text` as UTF-8 once each invalid sequence is U+FFFD, which
// takes three bytes where the sequence may have taken one.
std::size_t sanitized_utf8_size(std::string_view text);

// The Unicode text block of a UTF-8 target (invalid sequences as U+FFFD) or
// of a Latin-1 one; absent when the text would pass `max_utf8` bytes as
// UTF-8. The size is known before anything is built, so a text past the
// bound costs no memory.
std::optional<Bytes> text_block_from_utf8(std::span<const std::uint8_t> bytes, std::size_t max_utf8);
std::optional<Bytes> text_block_from_latin1(std::span<const std::uint8_t> bytes, std::size_t max_utf8);

}  // namespace tessary::x11
