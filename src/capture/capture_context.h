#pragma once
// What the watchers are handed: the state they change, the page they tell,
// the platform they read, and how background enrichment is started.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/emitter.h"
#include "clipboard/image_codec.h"
#include "state/app_state.h"
#include "platform/platform.h"

namespace tessary {

struct CaptureContext {
  AppState& state;
  Emitter& emitter;
  platform::Platform platform;
  ImageCodec codec;
  // Runs a job away from the watcher: a task on the shared runtime for link
  // previews, a thread of its own for text recognition and icon extraction.
  // Tests run them inline or record them.
  std::function<void(std::uint64_t id, std::string url)> start_link_preview;
  std::function<void(std::filesystem::path image, std::uint64_t id)> start_recognition;
  std::function<void(std::function<void()>)> start_icon_job;
  // Sets a clip to go back on the clipboard the moment the application that
  // holds the clipboard at the given sequence number quits; true when set.
  // Unset: the clipboard stays as that application leaves it.
  std::function<bool(std::uint64_t clip_id, std::uint64_t since)> stand_by_clip;
  // The standby set at `kept_for` went on the clipboard at `sequence`: marks
  // that as the program's own serving of its clip, or gives it up when that
  // clip is gone.
  std::function<void(std::uint64_t kept_for, std::uint64_t sequence)> clip_served;
};

}  // namespace tessary
