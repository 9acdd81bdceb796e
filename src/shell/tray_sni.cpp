/*
 * Publishes the tray icon and its menu on the session bus as a StatusNotifierItem object and a
 * dbusmenu object, and reports through `hooks_.on_held` whether a watcher has taken the item. The
 * constructor fetches the bus asynchronously; `connected` then registers both objects, owns a
 * name, watches the watcher's name, and registers that name with each watcher that appears. Bus
 * calls on either object path land in one `Bus` value, which answers from `entries_` and `config_`
 * and never changes them. Clicks are answered first and run on a later idle turn. The destructor
 * cancels every pending source and call before freeing `Bus`, because every callback gets it as
 * user data.
 */
#include "shell/tray_sni.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <unistd.h>

#include <filesystem>

#include "shell/accelerator.h"

namespace tessary::shell {
namespace {

// Used both as the watcher's bus name and as the interface name of its RegisterStatusNotifierItem
// call.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Returned by the item's Menu property; `on_method` and `on_property` route this path to the menu
// handlers and every other path to the item handlers.
constexpr const char* kMenuPath = "/MenuBar";

// `connected` takes `interfaces[0]` as the item and `interfaces[1]` as the menu, so the two
// interfaces must stay in this order.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// Doubles each underscore so a dbusmenu panel shows it literally instead of taking it as a
// mnemonic marker: "Save_As" becomes "Save__As".
std::string escape_mnemonics(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// A null or empty name list means every property is wanted. The array from g_variant_get_strv is
// freed with g_free alone because its strings still belong to `names`.
bool wanted(GVariant* names, const char* name) {
  if (!names || g_variant_n_children(names) == 0) return true;
  const gchar** list = g_variant_get_strv(names, nullptr);
  bool found = false;
  for (const gchar** n = list; *n; ++n)
    if (g_strcmp0(*n, name) == 0) found = true;
  g_free(list);
  return found;
}

}  // namespace

// Ids run from 1 in menu order, so 0 stays free for the root and `clicked` can map id n back to
// `menu[n - 1]`: [Open, separator, Quit] gives 1, 2, 3. An empty item id makes a separator. The
// shortcut lists modifiers as Control, Alt, Shift, Super, then the key name. A keysym without a
// name clears the whole shortcut, and an unparsable accelerator leaves it empty.
std::vector<DbusMenuEntry> dbusmenu_entries(const std::vector<TrayMenuItem>& menu) {
  std::vector<DbusMenuEntry> out;
  std::int32_t id = 0;
  for (const auto& item : menu) {
    DbusMenuEntry e{++id, item.id.empty(), {}, item.enabled, {}};
    if (!e.separator) {
      e.label = escape_mnemonics(item.text);
      if (item.accelerator) {
        if (auto a = parse_accelerator(*item.accelerator); a.ok()) {
          if (a->modifiers & kCtrl) e.shortcut.push_back("Control");
          if (a->modifiers & kAlt) e.shortcut.push_back("Alt");
          if (a->modifiers & kShift) e.shortcut.push_back("Shift");
          if (a->modifiers & kSuper) e.shortcut.push_back("Super");
          const char* name = gdk_keyval_name(a->keysym);
          if (name) e.shortcut.push_back(name);
          else e.shortcut.clear();
        }
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Expects 4 bytes per pixel in R,G,B,A order. It reads `width` pixels per row and skips any
// padding up to `stride`. Each pixel is written as A,R,G,B: (10, 20, 30, 255) becomes 255, 10, 20,
// 30.
std::vector<std::uint8_t> argb_pixmap(const std::uint8_t* rgba, int width, int height, int stride) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 4) {
      out.push_back(p[3]);
      out.push_back(p[0]);
      out.push_back(p[1]);
      out.push_back(p[2]);
    }
  }
  return out;
}

// A non-empty address variable is enough. Otherwise a `bus` entry must exist in the user runtime
// directory. The error_code overload turns a failed check into false instead of an exception.
bool session_bus_configured() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(g_get_user_runtime_dir()) / "bus", ec);
}

// All bus state of one item. Every GLib callback receives this as its user data and reaches the
// item through `item`.
struct StatusNotifierItem::Bus {
  explicit Bus(StatusNotifierItem* owner) : item(owner) {}
  StatusNotifierItem* item;
  GCancellable* cancel = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* info = nullptr;
  guint item_object = 0;
  guint menu_object = 0;
  guint own = 0;
  guint watch = 0;
  std::string name;
  // False until `set_held` has reported once.
  bool reported = false;
  // Clicks waiting for their idle turn; removed with the item, which they
  // must not outlive.
  std::vector<guint> pending_clicks;

  // The first answer is always reported: until then the caller shows nothing.
  void set_held(bool held) {
    // The first call always reports, even when it repeats the initial `held_`. Later calls report
    // only real changes, so `on_held` sees false, true, false and never false twice in a row.
    if (reported && item->held_ == held) return;
    reported = true;
    item->held_ = held;
    if (item->hooks_.on_held) item->hooks_.on_held(held);
  }

  // Returns a floating a{sv}. A separator carries only its type. An item always reports `visible`
  // as true, and sends `shortcut` only when one exists, as a single key combination inside the
  // outer array.
  GVariant* entry_properties(const DbusMenuEntry& e, GVariant* names) const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (e.separator) {
      if (wanted(names, "type")) g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
      return g_variant_builder_end(&b);
    }
    if (wanted(names, "label")) g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(e.label.c_str()));
    if (wanted(names, "enabled")) g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(e.enabled));
    if (wanted(names, "visible")) g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
    if (!e.shortcut.empty() && wanted(names, "shortcut")) {
      GVariantBuilder keys;
      g_variant_builder_init(&keys, G_VARIANT_TYPE("aas"));
      g_variant_builder_open(&keys, G_VARIANT_TYPE("as"));
      for (const auto& k : e.shortcut) g_variant_builder_add(&keys, "s", k.c_str());
      g_variant_builder_close(&keys);
      g_variant_builder_add(&b, "{sv}", "shortcut", g_variant_builder_end(&keys));
    }
    return g_variant_builder_end(&b);
  }

  // Linear search. Returns null for 0, which is the root, and for any unknown id.
  const DbusMenuEntry* entry(std::int32_t id) const {
    for (const auto& e : item->entries_)
      if (e.id == id) return &e;
    return nullptr;
  }

  // The menu is flat. A non-root parent comes back with no children, and `menu_call` has checked
  // beforehand that it exists. For the root, depth 0 gives no children, and any other depth, -1
  // included, lists every entry once, each with empty children.
  GVariant* layout(std::int32_t parent, std::int32_t depth, GVariant* names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent != 0) {
      const DbusMenuEntry* e = entry(parent);
      return g_variant_new("(i@a{sv}@av)", parent, entry_properties(*e, names), g_variant_builder_end(&children));
    }
    if (depth != 0) {
      for (const auto& e : item->entries_) {
        GVariantBuilder none;
        g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&children, "v",
                              g_variant_new("(i@a{sv}@av)", e.id, entry_properties(e, names),
                                            g_variant_builder_end(&none)));
      }
    }
    GVariantBuilder root;
    g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root), g_variant_builder_end(&children));
  }

  // A click on an item: the panel's call is answered first, the action runs
  // after it (it may open windows or end the program).
  void clicked(std::int32_t id) {
    // Separators, disabled items and unknown ids do nothing.
    const DbusMenuEntry* e = entry(id);
    if (!e || e->separator || !e->enabled) return;
    // Relies on the numbering in `dbusmenu_entries`: id 3 selects `config_.menu[2]`.
    const std::size_t index = static_cast<std::size_t>(id - 1);
    if (index >= item->config_.menu.size()) return;
    // Owned by the idle source. Its destroy notify frees it whether the source runs or is removed
    // by the destructor.
    auto* target = new std::pair<Bus*, std::string>(this, item->config_.menu[index].id);
    // The source id is kept so the destructor can remove a click that has not run yet.
    pending_clicks.push_back(g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          auto* t = static_cast<std::pair<Bus*, std::string>*>(data);
          Bus* bus = t->first;
          // Dropped before the action runs. If the action destroys the item, the destructor then
          // does not remove this running source, whose destroy notify would free `t` while
          // `t->second` is still in use.
          std::erase(bus->pending_clicks, g_source_get_id(g_main_current_source()));
          // The reply leaves before an action that ends the program.
          g_dbus_connection_flush_sync(bus->connection, nullptr, nullptr);
          // A copy: the action may remove the tray, and this bus with it.
          auto on_item = bus->item->hooks_.on_item;
          // Nothing after this touches `bus` or the item, since either may be gone by now.
          if (on_item) on_item(t->second);
          return G_SOURCE_REMOVE;
        },
        target, +[](gpointer data) { delete static_cast<std::pair<Bus*, std::string>*>(data); }));
  }

  void menu_call(const gchar* method, GVariant* params, GDBusMethodInvocation* call) {
    if (g_strcmp0(method, "GetLayout") == 0) {
      // Depth -1 asks for the whole tree.
      gint32 parent = 0, depth = -1;
      GVariant* names = nullptr;
      g_variant_get(params, "(ii@as)", &parent, &depth, &names);
      // Checked here because `layout` dereferences the parent's entry without testing it.
      if (parent != 0 && !entry(parent)) {
        g_variant_unref(names);
        g_dbus_method_invocation_return_dbus_error(call, "com.canonical.dbusmenu.Error.UnknownId", "no such item");
        return;
      }
      GVariant* l = layout(parent, depth, names);
      g_variant_unref(names);
      // The revision is fixed at 1 because `entries_` is built once in the constructor and never
      // changes.
      g_dbus_method_invocation_return_value(call, g_variant_new("(u@(ia{sv}av))", 1u, l));
    } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(params, "(@ai@as)", &ids, &names);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      gsize n = 0;
      // No ids means all entries. An id that matches no entry simply gets no row.
      const gint32* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
      for (const auto& e : item->entries_) {
        bool asked = n == 0;
        for (gsize i = 0; i < n; ++i)
          if (list[i] == e.id) asked = true;
        if (asked) g_variant_builder_add(&b, "(i@a{sv})", e.id, entry_properties(e, names));
      }
      g_variant_unref(ids);
      g_variant_unref(names);
      g_dbus_method_invocation_return_value(call, g_variant_new("(a(ia{sv}))", &b));
    } else if (g_strcmp0(method, "GetProperty") == 0) {
      gint32 id = 0;
      const gchar* name = nullptr;
      // `&s` borrows the string from `params`, so it is not freed.
      g_variant_get(params, "(i&s)", &id, &name);
      const DbusMenuEntry* e = entry(id);
      GVariant* value = nullptr;
      if (e) {
        // Built with every property so that one lookup finds any of them. The floating result is
        // sunk and freed, and `value` keeps its own reference.
        GVariant* props = entry_properties(*e, nullptr);
        value = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(g_variant_ref_sink(props));
      }
      // Also reached for an unknown id, and for a property an entry lacks, such as `label` on a
      // separator or `shortcut` on an item without one.
      if (!value) {
        g_dbus_method_invocation_return_dbus_error(call, "com.canonical.dbusmenu.Error.UnknownProperty",
                                                   "no such property");
        return;
      }
      g_dbus_method_invocation_return_value(call, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else if (g_strcmp0(method, "Event") == 0) {
      gint32 id = 0;
      const gchar* event = nullptr;
      // The data and timestamp are skipped.
      g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
      const bool known = entry(id) != nullptr;
      if (!known) {
        g_dbus_method_invocation_return_dbus_error(call, "com.canonical.dbusmenu.Error.UnknownId", "no such item");
        return;
      }
      // The empty reply goes out before the click is scheduled.
      g_dbus_method_invocation_return_value(call, nullptr);
      if (g_strcmp0(event, "clicked") == 0) clicked(id);
    } else if (g_strcmp0(method, "EventGroup") == 0) {
      GVariantIter* events = nullptr;
      // The reply lists the ids not found. Clicks are collected and scheduled only after the reply
      // has been sent.
      g_variant_get(params, "(a(isvu))", &events);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      std::vector<std::int32_t> clicks;
      gint32 id = 0;
      const gchar* event = nullptr;
      GVariant* data = nullptr;
      guint32 time = 0;
      while (g_variant_iter_loop(events, "(i&svu)", &id, &event, &data, &time)) {
        if (!entry(id)) g_variant_builder_add(&errors, "i", id);
        else if (g_strcmp0(event, "clicked") == 0) clicks.push_back(id);
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(call, g_variant_new("(ai)", &errors));
      for (auto c : clicks) clicked(c);
    } else if (g_strcmp0(method, "AboutToShow") == 0) {
      // Nothing changes before a menu opens, so no update is ever needed.
      g_dbus_method_invocation_return_value(call, g_variant_new("(b)", FALSE));
    } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
      // Two empty int arrays: no updates are needed and no id is in error.
      g_dbus_method_invocation_return_value(call, g_variant_new("(aiai)", nullptr, nullptr));
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  GVariant* menu_property(const gchar* name) const {
    if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
    if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  // Holds one width, height, bytes entry only when asked for it and the ARGB data is non-empty. An
  // icon that is not 8-bit RGBA leaves `argb` empty, so IconPixmap is then an empty array.
  GVariant* pixmaps(bool with_icon) const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    if (with_icon && !item->icon_.argb.empty()) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item->icon_.argb.data(),
                                                  item->icon_.argb.size(), 1);
      g_variant_builder_add(&b, "(ii@ay)", item->icon_.width, item->icon_.height, bytes);
    }
    return g_variant_builder_end(&b);
  }

  GVariant* item_property(const gchar* name) const {
    const TrayConfig& c = item->config_;
    if (g_strcmp0(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    // The program name wins over the configured id when GLib has one.
    if (g_strcmp0(name, "Id") == 0) return g_variant_new_string(g_get_prgname() ? g_get_prgname() : c.id.c_str());
    if (g_strcmp0(name, "Title") == 0) return g_variant_new_string(c.tooltip.c_str());
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("Active");
    if (g_strcmp0(name, "WindowId") == 0) return g_variant_new_int32(0);
    if (g_strcmp0(name, "IconPixmap") == 0) return pixmaps(true);
    if (g_strcmp0(name, "OverlayIconPixmap") == 0 || g_strcmp0(name, "AttentionIconPixmap") == 0)
      return pixmaps(false);
    if (g_strcmp0(name, "IconThemePath") == 0 || g_strcmp0(name, "IconName") == 0 ||
        g_strcmp0(name, "OverlayIconName") == 0 || g_strcmp0(name, "AttentionIconName") == 0 ||
        g_strcmp0(name, "AttentionMovieName") == 0)
      return g_variant_new_string("");
    // Fields are icon name, pixmaps, title and body. Only the title is filled, with the tooltip
    // text.
    if (g_strcmp0(name, "ToolTip") == 0)
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps(false), c.tooltip.c_str(), "");
    // Tells the panel to open the menu itself on a primary click when the menu is meant for left
    // clicks.
    if (g_strcmp0(name, "ItemIsMenu") == 0) return g_variant_new_boolean(c.menu_on_left_click);
    if (g_strcmp0(name, "Menu") == 0) return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }

  void item_call(const gchar* method, GDBusMethodInvocation* call) {
    // Every item method, including SecondaryActivate and Scroll, gets an empty reply first. Only
    // ContextMenu, and Activate when left clicks open the menu, do anything more.
    g_dbus_method_invocation_return_value(call, nullptr);
    // Panels that draw no menu of their own ask the item to show it.
    const bool popup = g_strcmp0(method, "ContextMenu") == 0 ||
                       (g_strcmp0(method, "Activate") == 0 && item->config_.menu_on_left_click);
    if (popup && item->hooks_.on_popup) item->hooks_.on_popup();
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* call, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    if (g_strcmp0(path, kMenuPath) == 0) bus->menu_call(method, params, call);
    else bus->item_call(method, call);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                               GError** error, gpointer data) {
    auto* bus = static_cast<Bus*>(data);
    GVariant* v = g_strcmp0(path, kMenuPath) == 0 ? bus->menu_property(name) : bus->item_property(name);
    // A null value means the name is not served, which GDBus returns to the caller as an error.
    if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return v;
  }

  void register_with_watcher() {
    // Registers `name`, which is either the owned well-known name or the unique connection name.
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* e = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
          // Cancellation comes only from the destructor, after which `data` may already be freed,
          // so it is returned before being touched.
          if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(e);
            return;
          }
          // A successful reply means held; any other error means not held.
          static_cast<Bus*>(data)->set_held(reply != nullptr);
          if (reply) g_variant_unref(reply);
          g_clear_error(&e);
        },
        this);
  }

  void watch_watcher() {
    // Each time a watcher appears the item registers again. When the watcher vanishes the item
    // counts as not held, so the XEmbed icon can come back.
    watch = g_bus_watch_name_on_connection(
        connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          static_cast<Bus*>(data)->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<Bus*>(data)->set_held(false); }, this,
        nullptr);
  }

  void connected(GDBusConnection* c) {
    // Keeps the reference from g_bus_get_finish; the destructor releases it.
    connection = c;
    GError* e = nullptr;
    info = g_dbus_node_info_new_for_xml(kInterfaces, &e);
    // Without the parsed interfaces nothing can be served, so the item reports not held and the
    // caller falls back.
    if (!info) {
      g_clear_error(&e);
      set_held(false);
      return;
    }
    // One table serves both objects; the handlers tell them apart by object path.
    static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
    item_object = g_dbus_connection_register_object(connection, kItemPath, info->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
    menu_object = g_dbus_connection_register_object(connection, kMenuPath, info->interfaces[1], &vtable, this,
                                                    nullptr, nullptr);
    if (!item_object || !menu_object) {
      set_held(false);
      return;
    }
    // The well-known name that panels expect; should it be refused, the
    // connection's own name serves as well.
    name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // DO_NOT_QUEUE makes a refusal arrive at once as name-lost. Acquired or refused, the watch
    // starts once. A loss after the watch has started, or one with no connection, changes nothing.
    // A refusal before that switches `name` to the unique connection name.
    own = g_bus_own_name_on_connection(
        connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
          auto* bus = static_cast<Bus*>(data);
          if (!bus->watch) bus->watch_watcher();
        },
        +[](GDBusConnection* c, const gchar*, gpointer data) {
          auto* bus = static_cast<Bus*>(data);
          if (bus->watch || !c) return;
          bus->name = g_dbus_connection_get_unique_name(c);
          bus->watch_watcher();
        },
        this, nullptr);
  }
};

// `entries_` is derived from the menu once, here. `bus_` is a raw pointer owned by this object and
// freed in the destructor.
StatusNotifierItem::StatusNotifierItem(const TrayConfig& config, Icon icon, Hooks hooks)
    : config_(config), icon_(std::move(icon)), hooks_(std::move(hooks)), entries_(dbusmenu_entries(config.menu)),
      bus_(new Bus(this)) {
  g_bus_get(
      G_BUS_TYPE_SESSION, bus_->cancel,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        GError* e = nullptr;
        GDBusConnection* c = g_bus_get_finish(result, &e);
        // A cancelled fetch means the item is being destroyed, so `data` is not touched.
        if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(e);
          return;
        }
        g_clear_error(&e);
        auto* bus = static_cast<Bus*>(data);
        // A failed connection reports not held, so the caller's XEmbed icon stands in.
        if (!c) {
          // No bus: no watcher either.
          bus->set_held(false);
          return;
        }
        bus->connected(c);
      },
      bus_);
}

// Pending clicks are removed first; their destroy notifies free the targets. Cancelling stops
// queued async callbacks from reaching the freed `Bus`. The watch and name go before the objects
// are unregistered and the connection is released.
StatusNotifierItem::~StatusNotifierItem() {
  for (guint click : bus_->pending_clicks) g_source_remove(click);
  g_cancellable_cancel(bus_->cancel);
  if (bus_->watch) g_bus_unwatch_name(bus_->watch);
  if (bus_->own) g_bus_unown_name(bus_->own);
  if (bus_->connection) {
    if (bus_->item_object) g_dbus_connection_unregister_object(bus_->connection, bus_->item_object);
    if (bus_->menu_object) g_dbus_connection_unregister_object(bus_->connection, bus_->menu_object);
    g_object_unref(bus_->connection);
  }
  if (bus_->info) g_dbus_node_info_unref(bus_->info);
  g_object_unref(bus_->cancel);
  delete bus_;
}

}  // namespace tessary::shell
