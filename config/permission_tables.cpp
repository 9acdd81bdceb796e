#include "permission_tables.h"

namespace tessary::config {
namespace {

using Ops = std::vector<std::string>;

shell::ModuleManifest module(std::string name, Ops operations, Ops defaults) {
  return {std::move(name), std::move(operations), std::move(defaults)};
}

std::vector<shell::ModuleManifest> manifests() {
  const Ops window_queries = {
      "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
      "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
      "theme", "is_always_on_top", "internal_toggle_maximize"};
  Ops window_ops = window_queries;
  for (const char* op :
       {"create", "center", "request_user_attention", "set_enabled", "set_resizable", "set_maximizable",
        "set_minimizable", "set_closable", "set_title", "maximize", "unmaximize", "minimize", "unminimize",
        "show", "hide", "close", "destroy", "set_decorations", "set_shadow", "set_effects",
        "set_always_on_top", "set_always_on_bottom", "set_visible_on_all_workspaces",
        "set_content_protected", "set_size", "set_min_size", "set_max_size", "set_position",
        "set_fullscreen", "set_focus", "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible",
        "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events", "start_dragging",
        "start_resize_dragging", "set_progress_bar", "set_icon", "set_title_bar_style", "set_theme",
        "toggle_maximize"})
    window_ops.push_back(op);

  return {
      module("app",
             {"version", "name", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
              "register_listener", "remove_listener", "app_show", "app_hide", "set_app_theme",
              "default_window_icon", "fetch_data_store_identifiers", "remove_data_store"},
             {"version", "name", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
              "register_listener", "remove_listener"}),
      module("event", {"listen", "unlisten", "emit", "emit_to"}, {"listen", "unlisten", "emit", "emit_to"}),
      module("image", {"new", "from_bytes", "from_path", "rgba", "size"},
             {"new", "from_bytes", "from_path", "rgba", "size"}),
      module("menu",
             {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
              "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
              "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
              "is_checked", "set_checked", "set_icon"},
             {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
              "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
              "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
              "is_checked", "set_checked", "set_icon"}),
      module("path",
             {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
              "is_absolute"},
             {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
              "is_absolute"}),
      module("resources", {"close"}, {"close"}),
      module("tray",
             {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
              "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"},
             {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
              "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}),
      module("webview",
             {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
              "create_webview", "create_webview_window", "webview_close", "set_webview_size",
              "set_webview_position", "set_webview_focus", "set_webview_zoom", "webview_hide", "webview_show",
              "print", "reparent", "clear_all_browsing_data", "set_webview_background_color"},
             {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}),
      module("window", window_ops, window_queries),
      module("opener", {"open_url", "open_path", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"}),
      module("login-item", {"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"}),
      module("global-shortcut", {"register", "register_all", "unregister", "unregister_all", "is_registered"},
             {}),
      module("process", {"exit", "restart"}, {}),
      module("updater", {"check", "download", "install", "download_and_install"}, {}),
  };
}

}  // namespace

shell::PermissionTables permission_tables() {
  shell::PermissionTables t;
  t.modules = manifests();
  shell::Capability pages;
  pages.identifier = "default";
  pages.windows = {"main", "settings"};
  pages.local_only = true;
  pages.permissions = {"app:default",   "event:default",     "image:default",       "menu:default",
                       "path:default",  "resources:default", "tray:default",        "webview:default",
                       "window:default", "window:allow-close", "window:allow-start-dragging",
                       "opener:default"};
  t.capabilities.push_back(std::move(pages));
  t.opener_urls = {"mailto:*", "tel:*", "http://*", "https://*"};
  return t;
}

}  // namespace tessary::config
