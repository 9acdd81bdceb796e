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

// Sets clip `clip_id`, with every format it was kept with, as the
// clipboard's standby: it goes back on the clipboard the moment the
// application that holds the clipboard at `since` quits, unless anyone
// copied meanwhile. An image is served from its stored PNG, read when a
// program asks. The standby and its record (AppState::standby_clip) are set
// together under the record's lock, and only while the clip is in the
// history: a delete never leaves its clip set aside. True when the standby
// is set; a failure is logged.
bool stand_by_clip(AppState& state, const platform::Platform& platform, std::uint64_t clip_id, std::uint64_t since);

// The standby set for `kept_for` went on the clipboard at `sequence`: its
// clip is the program's to withdraw from now on, at once if it is gone.
void note_clip_served(AppState& state, const platform::Platform& platform, std::uint64_t kept_for,
                      std::uint64_t sequence);

// Drops the standby when `removed` says its clip is gone from the history.
// Never waits on the clipboard.
void cancel_standby_clip(AppState& state, const platform::Platform& platform,
                         const std::function<bool(std::uint64_t clip_id)>& removed);

// A served clip that withdraw_served_clip() tried to take off the clipboard,
// and why it is still there when it is.
struct Withdrawal {
  std::uint64_t clip_id = 0;
  Status given_up;
};

// Gives the clipboard up when it still holds a clip the program put
// back after its application quit and `removed` says that clip is gone from the history; `removed`
// runs under the own-write and served-clip locks. Nothing when there was no
// such clip on the clipboard (another program's copy replaced it, or there
// was none). Waits on the clipboard: not for the UI thread.
std::optional<Withdrawal> withdraw_served_clip(AppState& state, const platform::Platform& platform,
                                               const std::function<bool(std::uint64_t clip_id)>& removed);

}  // namespace tessary
