#include "capture/screenshot_names.h"

#include <array>
#include <string>

namespace tessary {

bool is_screenshot_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext;
  for (char c : name.substr(dot + 1)) ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  static constexpr std::array<std::string_view, 4> kAccepted{"png", "jpg", "jpeg", "webp"};
  for (std::string_view accepted : kAccepted) {
    if (ext == accepted) return true;
  }
  return false;
}

}  // namespace tessary
