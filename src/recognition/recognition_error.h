#pragma once
// Recognition failures as the log shows them: a message and a code.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tessary {

// No engine could be made (no language data, or it did not load).
inline constexpr std::uint32_t kNoEngineCode = 0;
// The image was not accepted.
inline constexpr std::uint32_t kImageNotAcceptedCode = 1;
// The engine failed on an accepted image.
inline constexpr std::uint32_t kRecognitionFailedCode = 2;

// "message (0x0000002A)", or just "0x0000002A" without a message.
std::string describe_recognition_error(const std::string& message, std::uint32_t code);

inline Error recognition_error(const std::string& message, std::uint32_t code) {
  return Error{describe_recognition_error(message, code)};
}

}  // namespace tessary
