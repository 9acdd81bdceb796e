#pragma once
// Turns copies made in other applications into history entries. Polls the
// clipboard's sequence number every 0.4 s; what is on the clipboard when the
// watcher starts is never taken. When an application quits and its copy goes
// with it (X11), or asks as it quits to have it kept, the watcher puts that
// copy back, but only one it took and only while nobody copied since.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_context.h"

namespace tessary {

inline constexpr std::chrono::milliseconds kClipboardTick{400};

class ClipboardWatcher {
 public:
  // Reads the current sequence number as already seen.
  explicit ClipboardWatcher(CaptureContext& context);

  // One tick without its sleep: foreground tracking, then the change, if any.
  void tick();

  std::uint64_t last_seen_sequence() const { return last_seen_; }

 private:
  void track_foreground();
  void handle_change();
  // Answers an application that asks, as it quits, to have its copy kept.
  void handle_handover();
  // Puts the entry back on the clipboard while it is still at `sequence`.
  bool serve_again(std::uint64_t clip_id, std::uint64_t sequence);
  void store_text(const std::string& text, const RichContent& rich,
                  const std::optional<struct SourceApp>& source, std::uint64_t limit);
  void store_files(const std::vector<std::string>& paths, const std::optional<struct SourceApp>& source,
                   std::uint64_t limit);
  // False when no image was read or it could not be kept.
  bool store_image(const std::optional<struct SourceApp>& source, std::uint64_t limit);

  // A change that became an entry.
  struct Taken {
    std::uint64_t sequence;
    std::uint64_t clip_id;
  };

  CaptureContext& context_;
  std::uint64_t last_seen_;
  // The last change dealt with, when it became an entry.
  std::optional<Taken> taken_;
};

// The thread body: sleeps first, then ticks, forever.
[[noreturn]] void watch_clipboard(CaptureContext& context);

// Starts the watcher on a detached, named thread; a thread that cannot start
// is a fatal stop.
void start_clipboard_watcher(CaptureContext& context);

// The text of a file entry: each path's last component, one per line.
std::string file_list_text(const std::vector<std::string>& paths);

}  // namespace tessary
