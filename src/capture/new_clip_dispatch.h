#pragma once
// After every change the watchers make: tell the page, then start the
// enrichment that suits a newly created clip.

#include <optional>

#include "capture/capture_context.h"
#include "history/clip.h"

namespace tessary {

// `added` is empty when an existing clip was only moved to the front.
void on_clip_added(CaptureContext& context, const std::optional<Clip>& added);

// A text that is one web address: "http://" or "https://" at its first byte,
// no white space anywhere, and not masked.
bool is_link_text(const Clip& clip);

}  // namespace tessary
