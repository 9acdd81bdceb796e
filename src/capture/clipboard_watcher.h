#pragma once
// Turns copies made in other applications into history entries. Polls the
// clipboard's sequence number every 0.4 s; what is on the clipboard when the
// watcher starts is never taken. Each copy it takes is set as the clipboard's
// standby, so that when its application quits (X11: the copy would go with
// it) the copy is back at once, but only while nobody copied since.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/stoppable_thread.h"
#include "capture/capture_context.h"

namespace tessary {

inline constexpr std::chrono::milliseconds kClipboardTick{400};

class ClipboardWatcher {
 public:
  // A change that became an entry.
  struct Taken {
    std::uint64_t sequence;
    std::uint64_t clip_id;
  };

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
  // Why the copy of change `lost` is not served again once its application
  // quits; empty when it was no copy (ours, or an owner's clear).
  std::string why_not_kept(std::uint64_t lost, std::uint64_t seen_before, const std::optional<Taken>& taken);
  // Each stores the copy and gives the id of the clip that holds it now,
  // new or moved to the front; nothing when none does.
  std::optional<std::uint64_t> store_text(const std::string& text, const RichContent& rich,
                                          const std::optional<struct SourceApp>& source, std::uint64_t limit);
  std::optional<std::uint64_t> store_files(const std::vector<std::string>& paths,
                                           const std::optional<struct SourceApp>& source, std::uint64_t limit);
  std::optional<std::uint64_t> store_image(const std::optional<struct SourceApp>& source, std::uint64_t limit);

  CaptureContext& context_;
  std::uint64_t last_seen_;
  // The last change dealt with, when it became an entry.
  std::optional<Taken> taken_;
  // The change whose hand-over was refused, its reason logged then.
  std::optional<std::uint64_t> refused_;
  // The last change not taken, and why.
  struct Skipped {
    std::uint64_t sequence;
    std::string why;
  };
  std::optional<Skipped> skipped_;
};

// The thread body: pauses first, then ticks, until asked to stop; a stop
// request ends the pause at once.
void watch_clipboard(CaptureContext& context, const std::stop_token& stop);

// Starts the watcher on a named thread; a thread that cannot start is a
// fatal stop.
StoppableThread start_clipboard_watcher(CaptureContext& context);

// The text of a file entry: each path's last component, one per line.
std::string file_list_text(const std::vector<std::string>& paths);

}  // namespace tessary
