#include "app/paste/paste_clip.h"

#include "history/store.h"
#include "app/paste/clip_write.h"
#include "app/paste/paste_worker.h"
#include "app/panel/panel_window.h"

namespace tessary {

namespace {

// The window recorded when the panel was shown, else the last other
// application the watcher saw in front. The recorded one is used up.
std::optional<Focus> take_paste_target(AppState& state) {
  auto recorded = state.paste_target.lock();
  std::optional<Focus> target = *recorded;
  recorded->reset();
  if (!target) target = state.last_foreground.snapshot();
  return target;
}

}  // namespace

PasteAction paste_action(const std::optional<std::string>& text) {
  if (text == "plain") return PasteAction::plain;
  if (text == "copy") return PasteAction::copy;
  return PasteAction::rich;
}

asio::awaitable<Status> paste_clip(App& app, std::uint64_t id, PasteAction action) {
  const platform::Platform platform = app.platform();
  const SteadyTime started = platform.sleeper->now();
  AppState& state = app.state();

  const std::optional<Clip> clip = find_clip(*state.store, id);
  if (!clip) co_return error("clip not found");

  auto written = write_clip_as_own(state, platform, *clip,
                                   action == PasteAction::plain ? RichFormats::drop : RichFormats::keep);
  if (!written) co_return Error{written.error()};
  if (!*written) co_return error("Couldn't write to the clipboard.");

  const std::optional<Focus> target = take_paste_target(state);
  hide_panel_and_refocus(app, target, false);

  if (action == PasteAction::copy || !settings_snapshot(state).auto_paste) {
    touch_clip(*state.store, app.emitter(), id);
    co_return Status{};
  }

  // The keystroke may be the panel's own shortcut (Ctrl+Shift+V into a
  // terminal): sent while it is let go, it reaches the terminal.
  KeySender send = [&host = app.host(), input = platform.input](std::span<const platform::KeyInput> keys) {
    std::uint32_t sent = 0;
    host.without_shortcuts([&] { sent = input->send_input(keys); });
    return sent;
  };
  Result<Status> worker = co_await spawn_paste_worker(app.runtime(), platform, target, started, std::move(send));
  if (!worker) co_return Error{worker.error()};
  touch_clip(*state.store, app.emitter(), id);
  co_return std::move(*worker);
}

}  // namespace tessary
