// Window operations: at once on the UI thread, posted (changes) or awaited
// (queries) from other threads.
#include "shell/window.h"

#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; ours is tessary::Status

#include <cmath>

#include "shell/app_impl.h"

namespace tessary::shell {
namespace {

// A query from another thread gives up after 2 s.
constexpr auto kQueryWait = std::chrono::milliseconds(2000);

Error gone(const WindowState& s) { return error("window `" + s.label + "` no longer exists"); }

// On the UI thread fn runs at once. Elsewhere it is posted and awaited, and destroyed is checked
// again inside, because the window can be destroyed between posting and running.
template <typename T, typename F>
Result<T> query(const std::shared_ptr<WindowState>& s, F fn) {
  if (!s || !s->alive) return s ? gone(*s) : error("no window");
  if (on_main_thread()) {
    if (s->destroyed) return gone(*s);
    return fn(*s);
  }
  // Shared, so the posted call can still write its answer after a timed-out wait has returned.
  auto out = std::make_shared<std::optional<Result<T>>>();
  bool in_time = run_on_main_thread_and_wait(
      [s, out, fn] {
        if (s->destroyed)
          out->emplace(gone(*s));
        else
          out->emplace(fn(*s));
      },
      kQueryWait);
  // After a timeout the posted call may still run later; its answer is dropped.
  if (!in_time) return error("the UI thread did not answer");
  return std::move(**out);
}

// From another thread the change is posted and success returned at once: fn's own error is lost,
// and a window destroyed meanwhile is skipped silently.
template <typename F>
Status change(const std::shared_ptr<WindowState>& s, F fn) {
  if (!s || !s->alive) return s ? gone(*s) : error("no window");
  if (on_main_thread()) {
    if (s->destroyed) return gone(*s);
    return fn(*s);
  }
  run_on_main_thread([s, fn] {
    if (!s->destroyed) (void)fn(*s);
  });
  return {};
}

GtkWindow* gtk(WindowState& s) { return GTK_WINDOW(s.window); }

int scale_of(WindowState& s) { return gtk_widget_get_scale_factor(s.window); }

// GDK rectangles are logical and scaled by the integer factor, e.g. {10, 20, 800, 600} at scale 2
// becomes {20, 40, 1600, 1200}.
Rect physical(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, static_cast<std::uint32_t>(r.width * scale),
          static_cast<std::uint32_t>(r.height * scale)};
}

// A monitor without a model gets an empty name; the scale is reported as a double.
Monitor describe_monitor(GdkMonitor* m) {
  int scale = gdk_monitor_get_scale_factor(m);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work);
  const char* model = gdk_monitor_get_model(m);
  return {model ? model : "", physical(geometry, scale), physical(work, scale), static_cast<double>(scale)};
}

std::vector<Monitor> all_monitors(WindowState& s) {
  GdkDisplay* display = gtk_widget_get_display(s.window);
  std::vector<Monitor> out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    out.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
  return out;
}

}  // namespace

// Always false here: set_content_protected only records the wish.
bool content_protection_supported() { return false; }

const std::string& Window::label() const { return state_->label; }

Result<bool> Window::is_visible() const {
  return query<bool>(state_, [](WindowState& s) -> Result<bool> { return gtk_widget_get_visible(s.window) != 0; });
}

Result<bool> Window::is_focused() const {
  return query<bool>(state_, [](WindowState& s) -> Result<bool> { return gtk_window_is_active(gtk(s)) != 0; });
}

// The point is compared with physical bounds, right and bottom edges excluded. Of bounds x 0,
// width 1920, x 1920 is outside, and the first monitor that contains the point is returned.
Result<std::optional<Monitor>> Window::monitor_from_point(double x, double y) const {
  return query<std::optional<Monitor>>(state_, [x, y](WindowState& s) -> Result<std::optional<Monitor>> {
    for (auto& m : all_monitors(s)) {
      const Rect& b = m.bounds;
      if (x >= b.x && y >= b.y && x < b.x + static_cast<double>(b.width) && y < b.y + static_cast<double>(b.height))
        return std::optional<Monitor>(std::move(m));
    }
    return std::optional<Monitor>();
  });
}

Result<std::vector<Monitor>> Window::available_monitors() const {
  return query<std::vector<Monitor>>(state_,
                                     [](WindowState& s) -> Result<std::vector<Monitor>> { return all_monitors(s); });
}

Result<PhysicalPosition> Window::outer_position() const {
  // GTK reports stale positions for hidden windows; the configure events do not lie.
  return query<PhysicalPosition>(state_, [](WindowState& s) -> Result<PhysicalPosition> {
    // The position recorded by the configure events is already physical; only without one is GTK's
    // logical position scaled.
    if (s.have_geometry) return s.position;
    int x = 0, y = 0;
    gtk_window_get_position(gtk(s), &x, &y);
    int scale = scale_of(s);
    return PhysicalPosition{x * scale, y * scale};
  });
}

// Logical size, not scaled.
Result<LogicalSize> Window::inner_size() const {
  return query<LogicalSize>(state_, [](WindowState& s) -> Result<LogicalSize> {
    int w = 0, h = 0;
    gtk_window_get_size(gtk(s), &w, &h);
    return LogicalSize{static_cast<double>(w), static_cast<double>(h)};
  });
}

Result<double> Window::scale_factor() const {
  return query<double>(state_, [](WindowState& s) -> Result<double> { return static_cast<double>(scale_of(s)); });
}

Result<std::string> Window::title() const {
  return query<std::string>(state_, [](WindowState& s) -> Result<std::string> {
    const char* t = gtk_window_get_title(gtk(s));
    return std::string(t ? t : "");
  });
}

Status Window::set_size(LogicalSize size) const {
  return change(state_, [size](WindowState& s) -> Status {
    // Sizes are rounded, e.g. 799.6 becomes 800. A fixed-size window has its min/max hints moved
    // first, or they would hold it at the old size.
    int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    if (w <= 0 || h <= 0) return error("invalid window size");
    if (s.fixed_size) pin_window_size(gtk(s), w, h);
    gtk_window_resize(gtk(s), w, h);
    return {};
  });
}

Status Window::set_position(PhysicalPosition p) const {
  return change(state_, [p](WindowState& s) -> Status {
    int scale = scale_of(s);
    // Physical to logical by integer division, e.g. x 301 at scale 2 gives 150.
    gtk_window_move(gtk(s), p.x / scale, p.y / scale);
    return {};
  });
}

Status Window::center() const {
  // Monitor choice, in order: the one showing the visible window, the one at the last recorded
  // position, the primary, the first. A 1920x1040 work area at 0,0 and an 800x600 window give
  // 560,220.
  return change(state_, [](WindowState& s) -> Status {
    GdkDisplay* display = gtk_widget_get_display(s.window);
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gw = gtk_widget_get_window(s.window); gw && gtk_widget_get_visible(s.window))
      monitor = gdk_display_get_monitor_at_window(display, gw);
    if (!monitor && s.have_geometry) {
      int scale = scale_of(s);
      monitor = gdk_display_get_monitor_at_point(display, s.position.x / scale, s.position.y / scale);
    }
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return error("no monitor");
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    int w = 0, h = 0;
    gtk_window_get_size(gtk(s), &w, &h);
    gtk_window_move(gtk(s), work.x + (work.width - w) / 2, work.y + (work.height - h) / 2);
    return {};
  });
}

Status Window::show() const {
  return change(state_, [](WindowState& s) -> Status {
    gtk_widget_show(s.window);
    return {};
  });
}

Status Window::hide() const {
  return change(state_, [](WindowState& s) -> Status {
    gtk_widget_hide(s.window);
    return {};
  });
}

Status Window::set_focus() const {
  return change(state_, [](WindowState& s) -> Status {
    // On X11 the server's time stamps the request, rather than GDK_CURRENT_TIME.
    guint32 time = GDK_CURRENT_TIME;
    if (GdkWindow* gw = gtk_widget_get_window(s.window); gw && GDK_IS_X11_WINDOW(gw))
      time = gdk_x11_get_server_time(gw);
    gtk_window_present_with_time(gtk(s), time);
    return {};
  });
}

// Changed directly from any thread without a UI hop; only alive is checked, not destroyed.
Status Window::set_content_protected(bool on) const {
  if (!state_ || !state_->alive) return state_ ? gone(*state_) : error("no window");
  state_->content_protected = on;
  return {};
}

Result<bool> Window::is_content_protected() const {
  if (!state_ || !state_->alive) return state_ ? gone(*state_) : error("no window");
  return state_->content_protected.load();
}

Status Window::set_tool_window() const {
  return change(state_, [](WindowState& s) -> Status {
    gtk_window_set_type_hint(gtk(s), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(gtk(s), TRUE);
    gtk_window_set_skip_pager_hint(gtk(s), TRUE);
    return {};
  });
}

// Starts a move drag with button 1 from the pointer's current position on the default seat.
Status Window::start_dragging() const {
  return change(state_, [](WindowState& s) -> Status {
    GdkDisplay* display = gtk_widget_get_display(s.window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return error("no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(gtk(s), 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
}

// Goes through the delete event, so a close request is reported before destruction.
Status Window::close() const {
  return change(state_, [](WindowState& s) -> Status {
    gtk_window_close(gtk(s));
    return {};
  });
}

Status Window::eval(std::string script) const {
  // The script is evaluated without a callback; its result and any script error are not reported.
  return change(state_, [script = std::move(script)](WindowState& s) -> Status {
    if (!s.view) return error("no page");
    webkit_web_view_evaluate_javascript(s.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
  });
}

// No thread hop here, and only destroyed is checked, not alive.
void* Window::native_handle() const {
  if (!state_ || state_->destroyed) return nullptr;
  return state_->window;
}

}  // namespace tessary::shell
