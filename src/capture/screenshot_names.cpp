/*
 * Decides by extension whether a visible file name can be a screenshot.
 */
#include "capture/screenshot_names.h"

#include <array>
#include <string>

#include "base/text.h"

namespace tessary {

bool is_screenshot_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  // The last dot decides: "a.tar.PNG" gives "png" and is accepted; "shot." gives an empty
  // extension and is not.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = ascii_lowercase(name.substr(dot + 1));
  static constexpr std::array<std::string_view, 4> kAccepted{"png", "jpg", "jpeg", "webp"};
  for (std::string_view accepted : kAccepted) {
    if (ext == accepted) return true;
  }
  return false;
}

}  // namespace tessary
