#include "shell/tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "shell/accelerator.h"
#include "shell/tray_sni.h"

namespace tessary::shell {
namespace {

GdkModifierType gdk_mods(std::uint8_t m) {
  int out = 0;
  if (m & kCtrl) out |= GDK_CONTROL_MASK;
  if (m & kAlt) out |= GDK_MOD1_MASK;
  if (m & kShift) out |= GDK_SHIFT_MASK;
  if (m & kSuper) out |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(out);
}

struct ItemData {
  Tray* tray;
  std::string id;
};

void popup(GtkMenu* menu) { gtk_menu_popup_at_pointer(menu, nullptr); }

// Nothing but GTK's constructor runs below this frame, which the leak
// check's suppressions name (scripts/lsan.supp): an icon made while a tray
// host offers its colours leaves GTK's copies of them behind.
GtkStatusIcon* new_status_icon(GdkPixbuf* pixbuf) {
  return GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "pixbuf", pixbuf, nullptr));
}

// An XEmbed tray host holds the screen's system-tray selection. Asked of the
// server, so it is known before the icon has docked, and no longer once the
// host's process is gone.
bool xembed_manager_running() {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  if (!display || !screen || !GDK_IS_X11_DISPLAY(display)) return false;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  return XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display, name.c_str())) != None;
}

}  // namespace

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

Result<std::unique_ptr<Tray>> Tray::create(TrayConfig config) {
  GInputStream* stream = g_memory_input_stream_new_from_data(config.icon_png.data(),
                                                             static_cast<gssize>(config.icon_png.size()), nullptr);
  GError* e = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, &e);
  g_object_unref(stream);
  if (!pixbuf) {
    std::string why = e ? e->message : "unknown error";
    g_clear_error(&e);
    return error("cannot decode the tray icon: " + why);
  }
  std::unique_ptr<Tray> tray(new Tray(std::move(config)));
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : tray->config_.menu) {
    if (item.id.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* mi = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(mi, item.enabled);
    if (item.accelerator) {
      // Shown only; an accelerator that does not parse is left out.
      if (auto a = parse_accelerator(*item.accelerator); a.ok())
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(mi))), a->keysym, gdk_mods(a->modifiers));
    }
    g_signal_connect_data(
        mi, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* d = static_cast<ItemData*>(data);
          d->tray->activate(d->id);
        }),
        new ItemData{tray.get(), item.id}, [](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  gtk_widget_show_all(menu);
  g_object_ref_sink(menu);
  tray->menu_ = menu;

  tray->pixbuf_ = pixbuf;

  if (!session_bus_configured()) {
    tray->show_status_icon();
    tray->host_changed();
    return tray;
  }
  // Nothing is shown until the bus says whether a watcher is there (a round
  // trip); the XEmbed icon stands in whenever none holds the item.
  const GdkPixbuf* image = pixbuf;
  StatusNotifierItem::Icon sni_icon{gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image), {}};
  if (gdk_pixbuf_get_n_channels(image) == 4 && gdk_pixbuf_get_bits_per_sample(image) == 8)
    sni_icon.argb = argb_pixmap(gdk_pixbuf_read_pixels(image), sni_icon.width, sni_icon.height,
                                gdk_pixbuf_get_rowstride(image));
  Tray* self = tray.get();
  StatusNotifierItem::Hooks hooks;
  hooks.on_item = [self](const std::string& id) { self->activate(id); };
  hooks.on_popup = [self] { popup(GTK_MENU(self->menu_)); };
  hooks.on_held = [self](bool held) {
    if (held)
      self->drop_status_icon();
    else
      self->show_status_icon();
    self->host_changed();
  };
  tray->item_ = std::make_unique<StatusNotifierItem>(tray->config_, std::move(sni_icon), std::move(hooks));
  return tray;
}

Tray::Tray(TrayConfig config) : config_(std::move(config)) {}

void Tray::show_status_icon() {
  if (icon_) return;
  GtkWidget* menu = GTK_WIDGET(menu_);
  // Shown from its construction on, never hidden or renamed while in use:
  // GTK re-creates the window of an icon that is hidden or named once it has
  // been shown, and GDK then thaws the new window's updates once more than
  // it froze them (a critical warning at every start). Its X class is the
  // program's.
  GtkStatusIcon* icon = new_status_icon(static_cast<GdkPixbuf*>(pixbuf_));
  gtk_status_icon_set_tooltip_text(icon, config_.tooltip.c_str());
  gtk_status_icon_set_title(icon, config_.tooltip.c_str());
  g_signal_connect(icon, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) { popup(GTK_MENU(data)); }), menu);
  if (config_.menu_on_left_click)
    g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) { popup(GTK_MENU(data)); }),
                     menu);
  // A host that docks the icon or goes away (it ends, or another takes over).
  g_signal_connect(icon, "notify::embedded",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) { static_cast<Tray*>(self)->host_changed(); }),
                   this);
  icon_ = icon;
}

void Tray::drop_status_icon() {
  if (!icon_) return;
  g_signal_handlers_disconnect_by_data(icon_, this);
  // Destroyed whole, not hidden first (see above).
  g_object_unref(icon_);
  icon_ = nullptr;
}

void Tray::host_changed() {
  const bool there = held_by_watcher() ||
                     (icon_ && (gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon_)) || xembed_manager_running()));
  if (host_ == there) return;
  host_ = there;
  if (!there && config_.on_no_host) config_.on_no_host();
}

Tray::~Tray() {
  item_.reset();
  drop_status_icon();
  if (pixbuf_) g_object_unref(pixbuf_);
  if (menu_) {
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }
}

bool Tray::is_embedded() const {
  return held_by_watcher() || (icon_ && gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon_)));
}

bool Tray::held_by_watcher() const { return item_ && item_->held(); }

G_GNUC_END_IGNORE_DEPRECATIONS

void Tray::activate(const std::string& item_id) {
  if (config_.on_menu) config_.on_menu(item_id);
}

}  // namespace tessary::shell
