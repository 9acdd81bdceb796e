#include "app/panel/panel_window.h"

#include <future>
#include <memory>

#include "capture/foreground_window.h"
#include "state/log.h"
#include "app/panel/panel_shortcut.h"

namespace tessary {

namespace {

// The window in front when it belongs to another process (a failed owner
// query reads as process 0, so it counts as another process).
std::optional<Focus> other_app_in_front(platform::Windows& windows) {
  auto front = foreground_app_window(windows);
  if (!front) return std::nullopt;
  if (windows.window_owner(front->window).process_id == windows.current_process_id()) return std::nullopt;
  return front;
}

void place_hidden_panel(AppState& state, AppWindow& panel) {
  auto saved = state.panel_position.lock();
  if (*saved) {
    auto on_monitor = panel.point_on_monitor(double((*saved)->x), double((*saved)->y));
    if (on_monitor.ok() && *on_monitor) {
      (void)panel.set_position(WindowPoint{(*saved)->x, (*saved)->y});
      return;
    }
  }
  (void)panel.center();
}

void bring_to_front(platform::Windows& windows, Focus previous) {
  // Named in front is not enough: a window manager goes on naming a window
  // it has just minimised until it moves the focus away.
  const bool iconic = windows.is_iconic(previous.window);
  if (!iconic && foreground_app_window(windows) == previous) return;
  if (iconic) (void)windows.restore(previous.window);
  if (windows.set_foreground(previous.window)) return;
  // Refused: share input state with the thread in front and try once more.
  const std::uint32_t self = windows.current_thread_id();
  const std::uint32_t front = windows.window_owner(windows.foreground_window()).thread_id;
  const bool attached = windows.attach_thread_input(self, front, true);
  (void)windows.set_foreground(previous.window);
  if (attached) (void)windows.attach_thread_input(self, front, false);
}

}  // namespace

void show_panel(App& app) {
  auto panel = app.window(kPanelLabel);
  if (!panel) return;
  AppState& state = app.state();

  state.paste_target.set(other_app_in_front(*app.platform().windows));

  const Settings settings = settings_snapshot(state);
  apply_screen_sharing(app, settings.show_in_screen_sharing);
  (void)panel->set_size(settings.show_preview ? kPanelWithPreview : kPanelWithoutPreview);

  auto visible = panel->is_visible();
  const bool was_shown = visible.ok() && *visible;
  if (!was_shown) place_hidden_panel(state, *panel);

  if (auto again = app.window(kPanelLabel)) {
    (void)again->show();
    (void)again->set_focus();
  }
  if (!was_shown) log_line("panel shown");
  app.emitter().emit("panel-shown", "null");
}

void hide_shown_panel(App& app) {
  auto panel = app.window(kPanelLabel);
  if (!panel) return;
  auto visible = panel->is_visible();
  if (!visible.ok() || !*visible) return;
  if (panel->hide()) log_line("panel hidden");
}

void toggle_panel(App& app) {
  bool visible = false;
  if (auto panel = app.window(kPanelLabel)) {
    auto answer = panel->is_visible();
    visible = answer.ok() && *answer;
  }
  if (!visible) {
    show_panel(app);
    return;
  }
  std::optional<Focus> previous;
  {
    auto target = app.state().paste_target.lock();
    previous = *target;
    target->reset();
  }
  hide_panel_and_refocus(app, previous, true);
}

void hide_panel_and_refocus(App& app, std::optional<Focus> previous, bool force) {
  AppState& state = app.state();
  if (force || !state.pinned.load()) {
    // The task owns the promise: run, it answers; dropped unrun, the promise
    // breaks, which also ends the wait.
    auto reply = std::make_shared<std::promise<void>>();
    auto answered = reply->get_future();
    const auto deadline = std::chrono::steady_clock::now() + kHideAckWait;
    app.run_on_main_thread([&app, reply]() mutable {
      hide_shown_panel(app);
      reply->set_value();
    });
    reply.reset();
    (void)answered.wait_until(deadline);
  }
  if (!previous) return;
  bring_to_front(*app.platform().windows, *previous);
}

}  // namespace tessary
