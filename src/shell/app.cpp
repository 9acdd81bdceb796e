#include "shell/app.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

#include "base/read_file.h"
#include "shell/app_impl.h"
#include "base/fatal.h"

namespace tessary::shell {
namespace {

class AppEmitter final : public Emitter {
 public:
  explicit AppEmitter(App& app) : app_(app) {}
  void emit(std::string_view event, std::string payload_json) override { app_.emit(event, std::move(payload_json)); }

 private:
  App& app_;
};

std::vector<std::shared_ptr<WindowState>> targets(AppImpl& app, std::optional<std::string> label) {
  std::lock_guard<std::mutex> g(app.windows_mutex);
  std::vector<std::shared_ptr<WindowState>> out;
  for (const auto& [l, w] : app.windows)
    if (!label || *label == l) out.push_back(w);
  return out;
}

void emit_impl(AppImpl& app, std::optional<std::string> label, std::string event, std::string payload) {
  auto shared = std::make_shared<const std::string>(std::move(payload));
  run_on_main_thread([&app, label = std::move(label), event = std::move(event), shared] {
    for (const auto& w : targets(app, label)) deliver_event(app, *w, event, shared);
  });
}

constexpr auto kTrayWait = std::chrono::milliseconds(150);

gboolean start_views_when_due(gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  const bool tray_settled = !app.tray || app.tray->is_embedded();
  if (!tray_settled && std::chrono::steady_clock::now() < app.views_due) return G_SOURCE_CONTINUE;
  start_web_views(app);
  return G_SOURCE_REMOVE;
}

gboolean first_turn(gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  for (const auto& config : app.config.windows) {
    if (!config.create) continue;
    auto w = create_native_window(app, config);
    if (!w.ok()) fatal_stop("failed to create window `" + config.label + "`: " + w.error());
  }
  if (app.setup) {
    Status s = app.setup(*app.app);
    if (!s.ok()) fatal_stop("error while running the setup hook: " + s.error());
  }
  // WebKit's start-up blocks this thread for a long moment: the web views
  // come after the setup, once the tray host has embedded the icon (a few
  // round trips) or a short wait has passed. The web process then loads the
  // page in parallel.
  app.views_due = std::chrono::steady_clock::now() + kTrayWait;
  g_timeout_add(5, start_views_when_due, &app);
  return G_SOURCE_REMOVE;
}

// A termination signal (a logout, pkill, Ctrl+C in the terminal that
// started the program, or that terminal closing) ends the loop as exit(0)
// does, so that whatever runs after the loop closes what it holds.
gboolean exit_on_signal(gpointer data) {
  static_cast<App*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void restore_inherited_environment(const AppImpl& app) {
  if (!app.wayland_session) return;
  if (app.inherited_gdk_backend)
    g_setenv("GDK_BACKEND", app.inherited_gdk_backend->c_str(), TRUE);
  else
    g_unsetenv("GDK_BACKEND");
}

App::App(std::unique_ptr<AppImpl> impl) : impl_(std::move(impl)) {
  impl_->app = this;
  impl_->emitter = std::make_shared<AppEmitter>(*this);
}

// The windows go with the application: their signal handlers point into it,
// and GTK would go on calling them after it is gone (a test process builds
// one application after another).
App::~App() {
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
  {
    std::lock_guard<std::mutex> g(impl_->windows_mutex);
    windows.swap(impl_->windows);
  }
  for (auto& [label, st] : windows) {
    st->alive = false;
    if (st->destroyed || !st->window) continue;
    st->destroyed = true;
    if (st->view) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(st->view), st.get());
      g_signal_handlers_disconnect_by_data(st->view, st.get());
    }
    g_signal_handlers_disconnect_by_data(st->window, st.get());
    gtk_widget_destroy(st->window);
  }
}

const AppConfig& App::config() const { return impl_->config; }

ManagedState& App::managed() const { return impl_->managed; }

std::optional<Window> App::get_window(std::string_view label) const {
  std::lock_guard<std::mutex> g(impl_->windows_mutex);
  auto it = impl_->windows.find(label);
  if (it == impl_->windows.end()) return std::nullopt;
  return Window(it->second);
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  for (const auto& w : targets(*impl_, std::nullopt)) out.emplace_back(w);
  return out;
}

Result<Window> App::create_window(WindowConfig config) {
  if (on_main_thread()) {
    auto w = create_native_window(*impl_, config);
    if (!w.ok()) return error(w.error());
    return Window(*w);
  }
  auto out = std::make_shared<std::optional<Result<std::shared_ptr<WindowState>>>>();
  AppImpl* impl = impl_.get();
  bool in_time = run_on_main_thread_and_wait(
      [impl, out, config = std::move(config)] { out->emplace(create_native_window(*impl, config)); },
      std::chrono::seconds(5));
  if (!in_time) return error("the UI thread did not answer");
  auto& r = **out;
  if (!r.ok()) return error(r.error());
  return Window(*r);
}

void App::emit(std::string_view event, std::string payload_json) {
  emit_impl(*impl_, std::nullopt, std::string(event), std::move(payload_json));
}

void App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  emit_impl(*impl_, std::string(label), std::string(event), std::move(payload_json));
}

std::shared_ptr<Emitter> App::emitter() { return impl_->emitter; }

void App::exit(int code) {
  impl_->exit_code = code;
  impl_->exit_requested = true;
  // A launch from now on starts a new instance once this one has ended,
  // rather than being handed to one that goes.
  if (impl_->instance) impl_->instance->quit_begins();
  AppImpl* impl = impl_.get();
  run_on_main_thread([impl] {
    if (impl->loop) g_main_loop_quit(impl->loop);
  });
}

void App::restart() {
  auto args = own_command_line();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  restore_inherited_environment(*impl_);
  // The instance lock and socket are close-on-exec: the new process takes them over.
  execv("/proc/self/exe", argv.data());
  fatal_stop(std::string("restart failed: ") + g_strerror(errno));
}

Status App::add_global_shortcuts(ShortcutHandler handler) {
  if (!on_main_thread()) return error("global shortcuts are added on the UI thread");
  if (impl_->shortcuts) return error("the global-shortcut service is already added");
  impl_->shortcuts = std::make_unique<GlobalShortcuts>(
      [this, handler = std::move(handler)](const std::string& text, ShortcutState state) {
        handler(*this, text, state);
      });
  return {};
}

GlobalShortcuts* App::global_shortcuts() { return impl_->shortcuts.get(); }

Status App::build_tray(TrayConfig config) {
  if (!on_main_thread()) return error("the tray is built on the UI thread");
  auto tray = Tray::create(std::move(config));
  if (!tray.ok()) return error(tray.error());
  impl_->tray = std::move(*tray);
  return {};
}

Tray* App::tray() { return impl_->tray.get(); }

LoginItem* App::login_item() { return impl_->login_item.get(); }

bool App::wayland_session() const { return impl_->wayland_session; }

Status App::open_url(std::string_view url) {
  bool allowed = false;
  for (const auto& pattern : impl_->config.permissions.opener_urls)
    if (glob_match(pattern, url)) allowed = true;
  if (!impl_->opener || !allowed) return error("Not allowed to open url " + std::string(url));
  std::string target(url);
  auto result = std::make_shared<std::optional<Status>>();
  bool in_time = run_on_main_thread_and_wait(
      [impl = impl_.get(), target, result] {
        GError* e = nullptr;
        GAppLaunchContext* launch = g_app_launch_context_new();
        if (impl->wayland_session) {
          if (impl->inherited_gdk_backend)
            g_app_launch_context_setenv(launch, "GDK_BACKEND", impl->inherited_gdk_backend->c_str());
          else
            g_app_launch_context_unsetenv(launch, "GDK_BACKEND");
        }
        for (const auto& name : impl->own_environment) g_app_launch_context_unsetenv(launch, name.c_str());
        const bool launched = g_app_info_launch_default_for_uri(target.c_str(), launch, &e);
        g_object_unref(launch);
        if (launched) {
          result->emplace();
        } else {
          result->emplace(error("failed to open " + target + ": " + (e ? e->message : "unknown error")));
          g_clear_error(&e);
        }
      },
      std::chrono::seconds(5));
  if (!in_time) return error("the UI thread did not answer");
  return **result;
}

void App::start() {
  if (impl_->started.exchange(true)) return;
  g_idle_add_full(G_PRIORITY_HIGH, first_turn, impl_.get(), nullptr);
}

int App::run() {
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  std::vector<guint> signal_sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) signal_sources.push_back(g_unix_signal_add(signal, exit_on_signal, this));
  start();
  if (!impl_->exit_requested) g_main_loop_run(impl_->loop);
  if (impl_->instance) impl_->instance->quit_begins();
  // Gone, they give the signals their default action back: a second one
  // ends a quit that does not finish.
  for (guint id : signal_sources) g_source_remove(id);
  g_main_loop_unref(impl_->loop);
  impl_->loop = nullptr;
  return impl_->exit_code;
}

}  // namespace tessary::shell
