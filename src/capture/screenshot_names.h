#pragma once
// Which names in the screenshots folder can be screenshots.

#include <string_view>

namespace tessary {

// Not hidden (no leading "."), with an extension, after the last "." that is
// not the first character, of "png", "jpg", "jpeg" or "webp" in any case.
bool is_screenshot_name(std::string_view name);

}  // namespace tessary
