#pragma once
// Writes one clip to the clipboard and records the clipboard's sequence
// number as the program's own write, both under the own-write lock, so that
// the clipboard watcher never takes the write for a copy.

#include "base/result.h"
#include "history/clip.h"
#include "state/app_state.h"
#include "platform/platform.h"

namespace tessary {

enum class RichFormats { keep, drop };

// An error only when an image clip's file cannot be read (its text; the
// marker is then left alone). Otherwise whether every format was set.
Result<bool> write_clip_as_own(AppState& state, const platform::Platform& platform, const Clip& clip,
                               RichFormats rich);

// Puts a clip back, with every format it was kept with, after the
// application that held it on the clipboard quit. A failure is only logged:
// the clipboard then stays empty, as that application left it.
void serve_clip_again(AppState& state, const platform::Platform& platform, const Clip& clip);

}  // namespace tessary
