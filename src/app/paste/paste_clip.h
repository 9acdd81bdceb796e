#pragma once
// Using a clip: put it back on the clipboard as the program's own write, hide
// the panel, hand the focus back and, with automatic paste on, type Ctrl+V.

#include <cstdint>
#include <optional>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "app/app.h"

namespace tessary {

enum class PasteAction { rich, plain, copy };

// "plain" and "copy" exactly; every other text, and none, is the rich paste.
PasteAction paste_action(const std::optional<std::string>& text);

// Runs on a runtime worker; the only suspension is the wait for the paste
// worker. The error is the text the page shows.
asio::awaitable<Status> paste_clip(App& app, std::uint64_t id, PasteAction action);

}  // namespace tessary
