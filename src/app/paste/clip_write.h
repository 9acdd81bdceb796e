#pragma once
// Writes one clip to the clipboard and records the clipboard's sequence
// number as the program's own write, both under the own-write lock, so that
// the clipboard watcher never takes the write for a copy.

#include <cstdint>
#include <functional>
#include <optional>

#include "base/result.h"
#include "clipboard/open_clipboard.h"
#include "history/clip.h"
#include "state/app_state.h"
#include "platform/platform.h"

namespace tessary {

enum class RichFormats { keep, drop };

// An error only when an image clip's file cannot be read (its text; the
// marker is then left alone). Otherwise whether every format was set.
Result<bool> write_clip_as_own(AppState& state, const platform::Platform& platform, const Clip& clip,
                               RichFormats rich);

// Puts a clip back, with every format it was kept with, when the application
// that held it on the clipboard quits, but only while the clipboard is still
// at `since` (nobody copied meanwhile). An image is served from its stored
// PNG, read when a program asks. True when the write landed; a failure is
// only logged: the clipboard then stays as that application left it.
bool serve_clip_again(AppState& state, const platform::Platform& platform, const Clip& clip, std::uint64_t since);

// A served clip that withdraw_served_clip() tried to take off the clipboard,
// and why it is still there when it is.
struct Withdrawal {
  std::uint64_t clip_id = 0;
  Status given_up;
};

// Gives the clipboard up when it still holds the clip that serve_clip_again()
// put back and `removed` says that clip is gone from the history; `removed`
// runs under the own-write and served-clip locks. Nothing when there was no
// such clip on the clipboard (another program's copy replaced it, or there
// was none). Waits on the clipboard: not for the UI thread.
std::optional<Withdrawal> withdraw_served_clip(AppState& state, const platform::Platform& platform,
                                               const std::function<bool(std::uint64_t clip_id)>& removed);

}  // namespace tessary
