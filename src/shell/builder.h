#pragma once
// Assembles the application: services, URI schemes and hooks, registered in
// the order the program calls them, then `build` with the configuration.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"
#include "shell/invoke.h"

namespace tessary::shell {

using SecondInstanceCallback =
    std::function<void(App&, std::vector<std::string> args, std::string working_dir)>;
using SchemeHandler = std::function<SchemeResponse(App&, const SchemeRequest&)>;
using SetupHook = std::function<Status(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, const WindowEvent&)>;
using CommandHandler = std::function<void(App&, Invoke)>;

// A service built with the application: `setup` runs at build time with the
// settings the configuration holds under the service's name (null if none).
struct Plugin {
  std::string name;
  std::function<Status(App&, const nlohmann::json& settings)> setup;
};

class Builder {
 public:
  Builder();

  // A second launch hands its arguments and working folder to the first
  // process (the callback runs on its UI thread) and then exits with code 0.
  Builder& single_instance(SecondInstanceCallback callback);
  Builder& link_opener();
  // The updater's seam: its service arrives as a plugin named "updater".
  Builder& updater(Plugin plugin);
  Builder& process_control();
  Builder& login_item(std::vector<std::string> extra_args);
  // The first scheme registered is the one the page's `imageBase` names.
  Builder& uri_scheme(std::string name, SchemeHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& invoke_handler(CommandHandler handler);
  Builder& plugin(Plugin plugin);

  // Initialises GTK on its X11 backend (the calling thread becomes the UI
  // thread); fails when no X display can be opened. In a second instance
  // this hands over and ends the process with code 0.
  Result<std::unique_ptr<App>> build(AppConfig config);

 private:
  struct Registrations;
  std::shared_ptr<Registrations> r_;
};

// Why GTK could not start, from DISPLAY (null when unset) and whether the
// session is a Wayland one.
std::string no_display_message(const char* display, bool wayland);

}  // namespace tessary::shell
