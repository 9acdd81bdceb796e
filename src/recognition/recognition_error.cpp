#include "recognition/recognition_error.h"

#include <cstdio>

namespace tessary {

std::string describe_recognition_error(const std::string& message, std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  if (message.empty()) return hex;
  return message + " (" + hex + ")";
}

}  // namespace tessary
