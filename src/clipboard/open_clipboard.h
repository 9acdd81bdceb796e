#pragma once
// Opening the clipboard against other holders, with pauses between attempts.

#include <chrono>
#include <cstdint>
#include <optional>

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

// A write that lands only while the clipboard is still at `sequence`:
// whoever copied after it keeps the clipboard. A standby lands only later,
// when the application holding that clipboard quits.
struct WriteCondition {
  WriteCondition(std::uint64_t at, bool as_standby = false) : sequence(at), standby(as_standby) {}
  std::uint64_t sequence;
  bool standby;
};
using UnlessChangedSince = std::optional<WriteCondition>;

// Empties the opened clipboard for a write, under `when`.
bool empty_for_write(platform::Clipboard& clipboard, const UnlessChangedSince& when);

}  // namespace tessary
