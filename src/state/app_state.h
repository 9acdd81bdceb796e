#pragma once
// The application-wide state. One lock per mutable field; `next_id` and
// `pinned` are atomics. Lock order: history before db; own_write before db;
// own_write before served_clip before history; own_write before standby_clip
// before history; paste_target before last_foreground.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/guarded.h"
#include "history/store.h"
#include "state/focus.h"
#include "state/settings.h"

namespace tessary {

class HttpClient;

struct PanelPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PanelPosition&) const = default;
};

// The clipboard sequence number read right after the program's own write.
using OwnWriteMarker = std::optional<std::uint64_t>;

// A clip the program serves on the clipboard because the application that
// copied it quit, and the sequence number of that write.
struct ServedClip {
  std::uint64_t clip_id = 0;
  std::uint64_t sequence = 0;
};

struct AppState {
  AppState(std::unique_ptr<HistoryStore> s, Settings initial, std::filesystem::path path,
           std::shared_ptr<HttpClient> client)
      : store(std::move(s)),
        settings(std::move(initial)),
        settings_path(std::move(path)),
        http_client(std::move(client)) {}

  // Built whole before the state exists (its mutexes cannot move), then owned here.
  const std::unique_ptr<HistoryStore> store;
  Guarded<Settings> settings;
  const std::filesystem::path settings_path;
  const std::shared_ptr<HttpClient> http_client;
  Guarded<std::optional<Focus>> paste_target;
  Guarded<std::optional<Focus>> last_foreground;
  Guarded<OwnWriteMarker> own_write;
  Guarded<std::optional<ServedClip>> served_clip;
  // The clip set to go back on the clipboard when the application holding
  // the clipboard quits, and the sequence number it was set for.
  Guarded<std::optional<ServedClip>> standby_clip;
  Guarded<std::optional<PanelPosition>> panel_position;
  std::atomic<bool> pinned{false};
};

// A copy of the current settings, taken under their lock.
Settings settings_snapshot(AppState& state);

}  // namespace tessary
