#pragma once
// Opening the clipboard against other holders, with pauses between attempts.

#include <chrono>

#include "platform/clipboard.h"
#include "platform/sleeper.h"

namespace tessary {

struct OpenRetry {
  int attempts;
  std::chrono::milliseconds pause;
  // Pause after the last failed attempt as well.
  bool pause_after_last;
};

// Text, rich text, HTML and file lists: about 0.2 s in all.
inline constexpr OpenRetry kTextOpenRetry{20, std::chrono::milliseconds(10), true};
// The image reader and writer.
inline constexpr OpenRetry kImageOpenRetry{6, std::chrono::milliseconds(5), false};

bool open_clipboard(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                    const OpenRetry& retry);

}  // namespace tessary
