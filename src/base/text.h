#pragma once
// Text conversions shared by every subsystem. Conversions never fail: each
// unpaired surrogate or invalid sequence becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

std::string utf16_to_utf8(std::u16string_view in);
std::u16string utf8_to_utf16(std::string_view in);
// Replaces invalid UTF-8 sequences by U+FFFD (one per maximal invalid subpart).
std::string sanitize_utf8(std::string_view in);
// Appends the scalar value `c` (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view in);
// The scalar value at byte `i`, advancing `i` past it; an invalid sequence
// reads as U+FFFD and is passed over by its maximal invalid subpart.
char32_t next_utf8(std::string_view s, std::size_t& i);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);
// Trims Unicode white space at both ends of valid UTF-8.
std::string_view trim_unicode_space(std::string_view in);
bool is_blank(std::string_view utf8);

// ASCII letter case, the same in every locale (std::tolower follows the
// locale that GTK sets from the user's).
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view in);
bool ascii_iequals(std::string_view a, std::string_view b);

// The lines joined with a line feed, untrimmed.
std::string join_lines(const std::vector<std::string>& lines);

// Appends `in` as a JSON string literal: quotation mark and reverse solidus
// escaped, control characters as \b \t \n \f \r or \u00xx, the rest unchanged.
void append_json_string(std::string& out, std::string_view in);

}  // namespace tessary
