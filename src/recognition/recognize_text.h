#pragma once
// Text recognition in a new image clip: runs on a one-shot thread of its own,
// stores what it finds as the clip's recognised text and tells the page.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/emitter.h"
#include "history/store.h"
#include "recognition/engine_pool.h"

namespace tessary {

// The thread body. An unreadable file ends it silently; an image or engine
// failure (an image with a side above the pool's largest among them) is
// logged as "text recognition failed: {}"; blank text writes nothing;
// otherwise the text is stored and the history emitted. The memory the
// work freed goes back to the system before the text is stored.
void recognize_text(HistoryStore& store, Emitter& emitter, EnginePool& engines,
                    const std::filesystem::path& image, std::uint64_t id);

// What the program hands the watchers as their way to start a recognition:
// each call starts a named, detached thread running `recognize_text`. The
// store, emitter and pool must live until the process ends.
std::function<void(std::filesystem::path, std::uint64_t)> recognition_starter(
    HistoryStore& store, Emitter& emitter, EnginePool& engines = process_engine_pool());

}  // namespace tessary
