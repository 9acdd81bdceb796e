#pragma once
// Word-at-a-time forms of the text walks that loading the history and
// showing it repeat over every clip. Private to the store.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// The byte offset where character `chars` + 1 begins (characters are Unicode
// scalar values in UTF-8), or npos when the text has `chars` or fewer.
std::size_t utf8_cut_after(std::string_view text, std::size_t chars);

// Same answer as is_valid_utf8 (base/text.h), passing over ASCII eight bytes
// at a time.
bool is_valid_utf8_fast(std::string_view in);

}  // namespace tessary
