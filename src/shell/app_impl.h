#pragma once
// The application's insides, shared by the shell's own files only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/builder.h"
#include "shell/global_shortcut.h"
#include "shell/login_item.h"
#include "shell/single_instance.h"
#include "shell/tray.h"

namespace tessary::shell {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";
inline constexpr const char* kNoPressureMonitor = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR";

struct WaitingEvent {
  std::string name;
  std::shared_ptr<const std::string> payload;
};

struct WindowState {
  std::string label;
  AppImpl* app = nullptr;
  // UI thread only.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  PhysicalPosition position;
  PhysicalSize size;
  bool have_geometry = false;
  // Not resizable by the user: its size is pinned by size hints.
  bool fixed_size = false;
  bool destroyed = false;
  // Set until the web view is attached (the views come after the setup hook).
  std::optional<WindowConfig> pending_view;
  bool transparent = false;
  unsigned serial = 0;
  // Events for the page: one on its way, the rest waiting (events.cpp).
  bool delivering = false;
  std::deque<WaitingEvent> waiting;
  std::atomic<bool> alive{true};
  std::atomic<bool> content_protected{false};
};

struct Scheme {
  std::string name;
  SchemeHandler handler;
};

struct AppImpl {
  App* app = nullptr;
  AppConfig config;
  std::unique_ptr<CommandAcl> acl;
  ManagedState managed;

  std::mutex windows_mutex;
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;

  SetupHook setup;
  WindowEventHandler window_event;
  CommandHandler command;
  SecondInstanceCallback second_instance;
  std::vector<Scheme> schemes;
  std::vector<Plugin> plugins;
  bool opener = false;
  bool process_control = false;
  std::optional<std::vector<std::string>> login_item_args;
  // Variables the shell set in its own environment for WebKit.
  std::vector<std::string> own_environment;

  // WebKit's folders for the page's storage and its caches, made private.
  std::filesystem::path web_data_dir;
  std::filesystem::path web_cache_dir;
  // Created with the first web view; WebKit's start-up (its graphics
  // display above all) is the slowest part of a launch.
  WebKitWebContext* context = nullptr;
  bool views_started = false;
  std::chrono::steady_clock::time_point views_due;
  unsigned windows_made = 0;  // UI thread
  std::unique_ptr<SingleInstance> instance;
  // WAYLAND_DISPLAY was set: GTK runs on XWayland, and GDK_BACKEND is set
  // to x11 for the web processes. What the program found there is given back
  // to the programs it starts.
  bool wayland_session = false;
  std::optional<std::string> inherited_gdk_backend;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  std::unique_ptr<Tray> tray;
  std::unique_ptr<LoginItem> login_item;
  std::shared_ptr<Emitter> emitter;

  GMainLoop* loop = nullptr;
  std::atomic<int> exit_code{0};
  std::atomic<bool> exit_requested{false};
  std::atomic<bool> started{false};
};

// window_gtk.cpp
// The window comes at once; its web view too once start_web_views has run.
Result<std::shared_ptr<WindowState>> create_native_window(AppImpl& app, const WindowConfig& config);
// Makes WebKit's folders, "<program name>" in the user's data and cache
// folders, for the user alone (UI thread, after GTK is up).
Result<void> prepare_web_folders(AppImpl& app);
// Creates the web context and attaches the web view of every window waiting
// for one, loading its page (UI thread).
void start_web_views(AppImpl& app);
void pin_window_size(GtkWindow* window, int width, int height);
// bridge.cpp
void attach_bridge(AppImpl& app, WindowState& window, WebKitUserContentManager* ucm);
// schemes.cpp
void register_schemes(AppImpl& app);
// events.cpp
void deliver_event(AppImpl& app, WindowState& window, std::string_view event,
                   const std::shared_ptr<const std::string>& payload);
// app.cpp
// The environment as the program found it, for the programs it starts.
void restore_inherited_environment(const AppImpl& app);
// page_script.cpp
std::string page_init_script(const AppImpl& app, const std::string& label);

}  // namespace tessary::shell
