// Creating a window: a GtkWindow holding one WebKitWebView, and the signals
// that become window events.
#include <algorithm>
#include <cmath>

#include "platform/xdg_dirs.h"
#include "shell/app_impl.h"
#include "base/private_folder.h"

// After the program's headers: Xlib defines a macro named Status.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tessary::shell {
namespace {

WindowState* state_of(gpointer data) { return static_cast<WindowState*>(data); }

void send(WindowState& s, WindowEvent event) {
  if (!s.app->window_event) return;
  // The map entry may already be gone (destroy): the GtkWindow holds a reference.
  auto* keep = static_cast<std::shared_ptr<WindowState>*>(g_object_get_data(G_OBJECT(s.window), "tessary-state"));
  Window w(keep ? *keep : nullptr);
  s.app->window_event(*s.app->app, w, event);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* ev, gpointer data) {
  auto& s = *state_of(data);
  int scale = gtk_widget_get_scale_factor(widget);
  PhysicalPosition pos{ev->x * scale, ev->y * scale};
  PhysicalSize size{static_cast<std::uint32_t>(ev->width * scale), static_cast<std::uint32_t>(ev->height * scale)};
  bool first = !s.have_geometry;
  bool moved = first || !(pos == s.position);
  bool resized = first || !(size == s.size);
  s.position = pos;
  s.size = size;
  s.have_geometry = true;
  if (moved) send(s, {WindowEventKind::kMoved, pos, {}});
  if (resized) send(s, {WindowEventKind::kResized, {}, size});
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  send(*state_of(data), {WindowEventKind::kFocusGained, {}, {}});
  return FALSE;
}

// A passive key grab (a global shortcut being pressed) takes the keyboard for
// a moment and GDK reports that as a focus loss, although the input focus
// never left the window. Only a real move of the focus counts.
bool input_focus_inside(GtkWidget* widget) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const ::Window own = GDK_WINDOW_XID(gdk_window);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // GDK may keep the focus on a child of the toplevel.
  for (int depth = 0; depth < 8 && focus != None && focus != PointerRoot; ++depth) {
    if (focus == own) return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

gboolean on_focus_out(GtkWidget* widget, GdkEvent*, gpointer data) {
  // The window holding the focus can be destroyed before it is queried; GDK's
  // default handler would end the program on that X error.
  gdk_x11_display_error_trap_push(gtk_widget_get_display(widget));
  const bool inside = input_focus_inside(widget);
  gdk_x11_display_error_trap_pop_ignored(gtk_widget_get_display(widget));
  if (inside) return FALSE;
  send(*state_of(data), {WindowEventKind::kFocusLost, {}, {}});
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  send(*state_of(data), {WindowEventKind::kCloseRequested, {}, {}});
  return FALSE;  // go on and destroy
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& s = *state_of(data);
  if (s.destroyed) return;
  s.destroyed = true;
  s.alive = false;
  {
    std::lock_guard<std::mutex> g(s.app->windows_mutex);
    auto it = s.app->windows.find(s.label);
    if (it != s.app->windows.end() && it->second.get() == &s) s.app->windows.erase(it);
  }
  send(s, {WindowEventKind::kDestroyed, {}, {}});
  s.view = nullptr;
}

bool scheme_allowed(const AppImpl& app, const char* uri) {
  if (!uri) return false;
  g_autofree char* scheme = g_uri_parse_scheme(uri);
  if (!scheme) return false;
  std::string_view s(scheme);
  if (s == kAppScheme) return true;
  if (s == "about") return std::string_view(uri) == "about:blank" || std::string_view(uri) == "about:srcdoc";
  for (const auto& sc : app.schemes)
    if (sc.name == s) return true;
  return false;
}

// Pages stay on the application's own schemes: a navigation anywhere else
// (a plain link, a script, a foreign frame) is refused; links meant for the
// browser go through the link opener instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto& s = *state_of(data);
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && scheme_allowed(*s.app, uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

std::string page_url(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  std::string path = url;
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  return std::string(kAppOrigin) + "/" + path;
}

// Nothing but WebKit's constructor runs below this frame, which the leak
// check's suppressions name (scripts/lsan.supp): a destroyed web view
// leaves a few bytes of WebKit's own behind.
WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* ucm, WebKitSettings* settings,
                            WebKitWebView* related) {
  return WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "related-view",
                                                related, "settings", settings, nullptr)
                                 : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                ucm, "settings", settings, nullptr));
}

void attach_web_view(AppImpl& app, WindowState& st) {
  const WindowConfig c = std::move(*st.pending_view);
  st.pending_view.reset();
  if (st.destroyed) return;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(page_init_script(app, c).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  // Every page is the application's own: they share one web process.
  WebKitWebView* related = nullptr;
  {
    std::lock_guard<std::mutex> g(app.windows_mutex);
    for (const auto& [label, other] : app.windows)
      if (other.get() != &st && other->view && !other->destroyed) related = other->view;
  }
  // Given at construction: a page created composited and switched later
  // stays blank in a window shown at once.
  WebKitSettings* settings = webkit_settings_new();
  // Composited drawing sets up its GL surfaces only when a page is first
  // shown: seconds of a blank panel on its first show after the start, where
  // painting these pages in software takes a few tenths of a second.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, c.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  WebKitWebView* view = new_web_view(app.context, ucm, settings, related);
  g_object_unref(settings);
  g_object_unref(ucm);
  st.view = view;
  attach_bridge(app, st, ucm);
  if (st.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &st);
  gtk_container_add(GTK_CONTAINER(st.window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, page_url(c.url).c_str());
}

}  // namespace

// What the window manager is told beyond GTK's defaults: the buttons and
// actions it may offer, and the dark or light variant of its frame.
static void apply_window_manager_hints(GtkWidget* win, const WindowConfig& c) {
  GdkWindow* gdk_window = gtk_widget_get_window(win);
  if (!gdk_window) return;
  if (!c.minimizable || !c.maximizable || !c.closable) {
    // Named one by one: some window managers (openbox) ignore the form
    // "all but these".
    unsigned functions = GDK_FUNC_RESIZE | GDK_FUNC_MOVE;
    if (c.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (c.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (c.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
  }
  if (c.theme && GDK_IS_X11_WINDOW(gdk_window)) {
    // GTK writes its own variant (from the global dark-theme preference)
    // whenever it restyles the window, so ours goes on after each of those.
    auto set_variant = +[](GtkWidget* widget, gpointer theme) {
      if (GdkWindow* w = gtk_widget_get_window(widget)) gdk_x11_window_set_theme_variant(w, static_cast<char*>(theme));
    };
    gchar* theme = g_strdup(c.theme->c_str());
    g_object_set_data_full(G_OBJECT(win), "tessary-theme-variant", theme, g_free);
    g_signal_connect_after(win, "map", G_CALLBACK(set_variant), theme);
    g_signal_connect_after(win, "style-updated", G_CALLBACK(set_variant), theme);
    set_variant(win, theme);
  }
}

void pin_window_size(GtkWindow* window, int width, int height) {
  GdkGeometry size{};
  size.min_width = size.max_width = width;
  size.min_height = size.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(window, width, height);
}

Result<std::shared_ptr<WindowState>> create_native_window(AppImpl& app, const WindowConfig& c) {
  {
    std::lock_guard<std::mutex> g(app.windows_mutex);
    if (app.windows.count(c.label)) return error("a window with label `" + c.label + "` already exists");
  }
  auto st = std::make_shared<WindowState>();
  st->label = c.label;
  st->app = &app;
  st->content_protected = c.content_protected;
  st->serial = ++app.windows_made;

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(win);
  st->window = win;
  g_object_set_data_full(G_OBJECT(win), "tessary-state", new std::shared_ptr<WindowState>(st),
                         [](gpointer p) { delete static_cast<std::shared_ptr<WindowState>*>(p); });
  gtk_window_set_title(w, c.title.c_str());
  if (c.utility) gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_decorated(w, c.decorations);
  // GTK never shrinks a non-resizable window below the page's natural width,
  // so a fixed size is pinned by size hints on a window GTK may resize.
  gtk_window_set_resizable(w, TRUE);
  st->fixed_size = !c.resizable;
  gtk_window_set_deletable(w, c.closable);
  gtk_window_set_keep_above(w, c.always_on_top);
  gtk_window_set_keep_below(w, c.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(w, c.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, c.skip_taskbar);
  if (c.visible_on_all_workspaces) gtk_window_stick(w);
  gtk_window_set_accept_focus(w, c.focusable);
  gtk_window_set_focus_on_map(w, c.focus);

  if (c.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    // Without a compositor an RGBA window shows garbage: stay opaque then.
    if (rgba && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(win, rgba);
      gtk_widget_set_app_paintable(win, TRUE);
      st->transparent = true;
    }
  }

  int width = static_cast<int>(std::lround(c.width));
  int height = static_cast<int>(std::lround(c.height));
  gtk_window_set_default_size(w, width, height);
  if (st->fixed_size) pin_window_size(w, width, height);

  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), st.get());
  g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus_in), st.get());
  g_signal_connect(win, "focus-out-event", G_CALLBACK(on_focus_out), st.get());
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), st.get());
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), st.get());

  if (c.x && c.y) {
    gtk_window_move(w, static_cast<int>(*c.x), static_cast<int>(*c.y));
  } else if (c.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  st->pending_view = c;
  if (app.views_started) attach_web_view(app, *st);
  // Realised now so that the X window and its properties exist while hidden.
  gtk_widget_realize(win);
  apply_window_manager_hints(win, c);
  if (c.maximized) gtk_window_maximize(w);
  if (c.fullscreen) gtk_window_fullscreen(w);

  {
    std::lock_guard<std::mutex> g(app.windows_mutex);
    app.windows[c.label] = st;
  }
  if (c.visible) {
    gtk_widget_show(win);
    if (c.focus) gtk_window_present(w);
  }
  return st;
}

Result<void> prepare_web_folders(AppImpl& app) {
  // WebKit makes what it writes there readable by everyone; inside a folder
  // that is the user's alone nobody else reaches it. An older, wider folder
  // is narrowed.
  const std::filesystem::path name = g_get_prgname();
  app.web_data_dir = platform::xdg_data_home() / name;
  app.web_cache_dir = platform::xdg_cache_home() / name;
  for (const auto* dir : {&app.web_data_dir, &app.web_cache_dir})
    if (Result<void> s = make_private_folder(*dir); !s) return error("no folder for the web view's data: " + s.error());
  return {};
}

void start_web_views(AppImpl& app) {
  if (app.views_started) return;
  app.views_started = true;
  // The web process measures its own memory (a read of /proc/self/smaps,
  // tens of milliseconds) every 30 s by default; a few small pages of our own
  // need that guard far less often.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, 600);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", app.web_data_dir.c_str(), "base-cache-directory",
                                      app.web_cache_dir.c_str(), nullptr);
  app.context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure,
                                                "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  // A few local pages: no page cache, the smallest memory caches.
  webkit_web_context_set_cache_model(app.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(app);
  std::vector<std::shared_ptr<WindowState>> waiting;
  {
    std::lock_guard<std::mutex> g(app.windows_mutex);
    for (const auto& [label, w] : app.windows)
      if (w->pending_view) waiting.push_back(w);
  }
  // In the order the windows were made: the configured ones first.
  std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
  for (const auto& w : waiting) attach_web_view(app, *w);
}

}  // namespace tessary::shell
