/*
 * Opens the clipboard with a bounded number of attempts, and empties the opened clipboard for a
 * write, either outright or under a sequence condition.
 */
#include "clipboard/open_clipboard.h"

namespace tessary {

bool open_clipboard(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                    const OpenRetry& retry) {
  for (int attempt = 1; attempt <= retry.attempts; ++attempt) {
    if (clipboard.open()) return true;
    // With the image retry's six attempts and no final pause, a failed open costs five 5 ms
    // pauses. The text retry pauses after all twenty attempts.
    if (attempt < retry.attempts || retry.pause_after_last) sleeper.sleep(retry.pause);
  }
  return false;
}

bool empty_for_write(platform::Clipboard& clipboard, const UnlessChangedSince& when) {
  if (!when) return clipboard.empty();
  // The condition's flag picks between a standby write and one that lands only if the clipboard is
  // unchanged.
  return when->standby ? clipboard.empty_as_standby(when->sequence) : clipboard.empty_if_unchanged(when->sequence);
}

}  // namespace tessary
