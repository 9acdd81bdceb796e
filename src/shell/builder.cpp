/*
 * Collects the program's registrations through chained Builder setters, then build turns them and
 * the configuration into a running App in a fixed order. That order is: reject reserved scheme
 * names, force the X11 backend in Wayland sessions, run the single-instance handover, set WebKit's
 * environment, and start GTK. Only after that does build fill AppImpl, create the login item,
 * construct the App and run each plugin's setup. The environment must be set before any thread
 * starts, and a forwarded second launch leaves before it touches the display. The App pointer is
 * published to the handover callback last.
 */
#include "shell/builder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "base/read_file.h"
#include "base/text.h"
#include "shell/app_impl.h"
#include "shell/software_drawing.h"

namespace tessary::shell {

// Every setter writes here. build moves the hooks, schemes and plugins out, but copies
// second_instance and login_item_args.
struct Builder::Registrations {
  SecondInstanceCallback second_instance;
  bool single_instance = false;
  bool opener = false;
  bool process_control = false;
  std::optional<std::vector<std::string>> login_item_args;
  std::vector<Scheme> schemes;
  std::vector<Plugin> plugins;
  SetupHook setup;
  WindowEventHandler window_event;
  CommandHandler command;
};

namespace {

// Drops the first entry, the program itself, so only the arguments are forwarded; an empty command
// line gives an empty list.
std::vector<std::string> launch_args() {
  std::vector<std::string> out = own_command_line();
  if (!out.empty()) out.erase(out.begin());
  return out;
}

// Returns an empty string when the current folder cannot be read, for example when it has been
// removed.
std::string working_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

void set_default_icon(const AppConfig& config) {
  if (!config.default_window_icon) return;
  const auto& icon = *config.default_window_icon;
  // Only an exact RGBA buffer is used: a 16x16 icon needs 16*16*4 = 1024 bytes. Any other size
  // leaves GTK without a default icon.
  if (icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

// Treats null and the empty string alike as unset.
bool has_value(const char* variable) { return variable && *variable; }

}  // namespace

// Picks one of three texts: DISPLAY unset in a Wayland session, DISPLAY unset elsewhere, or a
// named display that could not be opened.
std::string no_display_message(const char* display, bool wayland) {
  if (!has_value(display)) {
    if (wayland)
      return "cannot open the X display: this Wayland session has no XWayland (DISPLAY is not set); "
             "Tessary is an X11 program and runs on Wayland through XWayland";
    return "cannot open the X display: DISPLAY is not set; Tessary is an X11 program and needs a desktop session";
  }
  return std::string("cannot open the X display \"") + display + "\"";
}

Builder::Builder() : r_(std::make_shared<Registrations>()) {}

Builder& Builder::single_instance(SecondInstanceCallback callback) {
  r_->single_instance = true;
  r_->second_instance = std::move(callback);
  return *this;
}

Builder& Builder::link_opener() {
  r_->opener = true;
  return *this;
}

Builder& Builder::updater(Plugin plugin) {
  // The name is forced, so the updater's settings are always looked up under "updater" in the
  // plugins table.
  plugin.name = "updater";
  r_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::process_control() {
  r_->process_control = true;
  return *this;
}

Builder& Builder::login_item(std::vector<std::string> extra_args) {
  r_->login_item_args = std::move(extra_args);
  return *this;
}

Builder& Builder::uri_scheme(std::string name, SchemeHandler handler) {
  r_->schemes.push_back({std::move(name), std::move(handler)});
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  r_->setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  r_->window_event = std::move(handler);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  r_->command = std::move(handler);
  return *this;
}

Builder& Builder::plugin(Plugin plugin) {
  r_->plugins.push_back(std::move(plugin));
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppConfig config) {
  Registrations& r = *r_;
  // "app" is the shell's own scheme for page files, and an empty name cannot be registered.
  for (const auto& s : r.schemes)
    if (s.name == kAppScheme || s.name.empty()) return error("the URI scheme name `" + s.name + "` is reserved");

  // The clipboard, the focus, the key grab and the synthesised keys are X11:
  // in a Wayland session GTK would otherwise pick its Wayland backend, so
  // the program runs through XWayland there, and so do its web processes
  // (they inherit the environment; on Wayland GDK they warn at every start).
  // Set before any thread starts.
  const bool wayland = has_value(std::getenv("WAYLAND_DISPLAY"));
  // The value found at start-up is kept before being overwritten, so programs started later can
  // get it back.
  std::optional<std::string> inherited_backend;
  if (const char* b = std::getenv("GDK_BACKEND")) inherited_backend = b;
  if (wayland) g_setenv("GDK_BACKEND", "x11", TRUE);

  // The single-instance check comes first: a second launch must not touch
  // the display or start a web view before handing over.
  auto app_holder = std::make_shared<std::atomic<App*>>(nullptr);
  std::unique_ptr<SingleInstance> instance;
  if (r.single_instance) {
    const char* display = std::getenv("DISPLAY");
    auto place = SingleInstance::default_place(config.identity.identifier, display ? display : "");
    if (!place.ok()) return error(place.error());
    auto callback = r.second_instance;
    auto role = SingleInstance::acquire(
        place->folder, place->name, Launch{launch_args(), working_dir()},
        [app_holder, callback](Launch launch) {
          // The forwarded launch runs on the UI thread. If it arrives before the App is published,
          // the pointer is still null and the launch is dropped.
          run_on_main_thread([app_holder, callback, launch = std::move(launch)]() mutable {
            App* app = app_holder->load();
            if (app && callback) callback(*app, std::move(launch.args), std::move(launch.working_dir));
          });
        },
        instance);
    if (!role.ok()) return error(role.error());
    // The launch was handed to the running instance, so this process exits with 0 before GTK
    // starts.
    if (*role == SingleInstance::Role::kForwarded) std::exit(0);
  }

  // WebKit's monitor of the system's memory wakes every 5 s to read /proc and
  // tell the web processes; ours hold a few small pages of our own. Set
  // before GTK starts any thread, unless the user set it, and kept from the
  // applications the program opens.
  std::vector<std::string> own_environment;
  if (!std::getenv(kNoPressureMonitor)) {
    // Recorded in own_environment only when the shell itself set the variable, so a value the user
    // set is passed on untouched.
    setenv(kNoPressureMonitor, "1", 0);
    own_environment.emplace_back(kNoPressureMonitor);
  }
  // The program name is the lowercased product name; the window class keeps the product name's
  // case.
  g_set_prgname(ascii_lowercase(config.identity.product_name).c_str());
  gdk_set_program_class(config.identity.product_name.c_str());
  gdk_set_allowed_backends("x11");
  bool started = false;
  {
    // The guard lives only for the gtk_init_check call.
    GlDriversKeptOut software_drawing;
    started = gtk_init_check(nullptr, nullptr);
  }
  if (!started) return error(no_display_message(std::getenv("DISPLAY"), wayland));
  mark_main_thread();

  auto impl = std::make_unique<AppImpl>();
  // Runs before the configuration is moved in, and a failure ends the build before anything else
  // is filled.
  if (Status s = prepare_web_folders(*impl); !s) return error(s.error());
  impl->config = std::move(config);
  impl->acl = std::make_unique<CommandAcl>(impl->config.permissions);
  impl->setup = std::move(r.setup);
  impl->window_event = std::move(r.window_event);
  impl->command = std::move(r.command);
  impl->second_instance = r.second_instance;
  impl->schemes = std::move(r.schemes);
  impl->plugins = std::move(r.plugins);
  impl->opener = r.opener;
  impl->process_control = r.process_control;
  impl->login_item_args = r.login_item_args;
  impl->instance = std::move(instance);
  impl->own_environment = std::move(own_environment);
  impl->wayland_session = wayland;
  impl->inherited_gdk_backend = std::move(inherited_backend);
  set_default_icon(impl->config);

  if (impl->login_item_args) {
    std::error_code ec;
    // The login item needs the program's real path, which is read from the /proc/self/exe link.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return error("cannot find the program's own path: " + ec.message());
    impl->login_item = std::make_unique<LoginItem>(LoginItem::default_entry(impl->config.identity.identifier),
                                                   impl->config.identity.product_name, exe,
                                                   *impl->login_item_args);
  }

  auto app = std::make_unique<App>(std::move(impl));
  // Plugins start in registration order, each with its own settings or null. The first failure
  // ends the build, and the unique_ptr then destroys the App.
  for (const auto& plugin : app->impl().plugins) {
    if (!plugin.setup) continue;
    const auto& settings = app->config().plugins;
    nlohmann::json mine = settings.contains(plugin.name) ? settings.at(plugin.name) : nlohmann::json(nullptr);
    Status s = plugin.setup(*app, mine);
    if (!s.ok()) return error("plugin " + plugin.name + " failed to start: " + s.error());
  }
  // Published only once every plugin has started, so the second-instance callback never sees a
  // half-built App.
  app_holder->store(app.get());
  return app;
}

}  // namespace tessary::shell
