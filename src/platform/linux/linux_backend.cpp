/*
 * Builds the X11 backend by starting the selection engine, then opening a desktop connection, and
 * putting both into one Parts bundle. The clipboard holds the engine; windows and input share the
 * desktop connection. platform() hands out raw pointers into that bundle, so they are valid only
 * while the LinuxBackend lives.
 */
#include "platform/linux/linux_backend.h"

#include <cstdlib>

#include "platform/linux/app_directory.h"
#include "platform/linux/desktop_connection.h"
#include "platform/linux/icon_file.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/selection_engine.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_windows.h"
#include "platform/linux/xdg_folders.h"
#include "platform/linux/xtest_input.h"
#include "platform/sleeper.h"
#include "platform/xdg_dirs.h"

namespace tessary::x11 {

struct LinuxBackend::Parts {
  // $PATH falls back to an empty string when unset, because a std::string cannot be built from
  // null. The icon theme is read once, here, so it stays fixed for the backend's life, and create
  // must run where current_icon_theme may be called.
  Parts(std::shared_ptr<SelectionEngine> engine, std::shared_ptr<DesktopConnection> desktop)
      : clipboard(std::move(engine)),
        windows(desktop),
        input(desktop),
        processes(std::make_shared<AppDirectory>(platform::xdg_data_dirs(), std::getenv("PATH") ? std::getenv("PATH") : ""),
                  "/proc", current_icon_theme()) {}

  X11Clipboard clipboard;
  X11Windows windows;
  XTestInput input;
  LinuxProcesses processes;
  XdgFolders folders;
  platform::SystemSleeper sleeper;
};

Result<std::unique_ptr<LinuxBackend>> LinuxBackend::create(const char* display_name, platform::Report report) {
  // The engine starts first; if the desktop connection then fails, the started engine is dropped
  // with the returned error.
  auto engine = SelectionEngine::start(display_name, {}, std::move(report));
  if (!engine) return Error{engine.error()};
  auto desktop = DesktopConnection::open(display_name);
  if (!desktop) return Error{desktop.error()};
  // The engine becomes shared here because the clipboard part takes a shared_ptr to it.
  auto parts = std::make_unique<Parts>(std::shared_ptr<SelectionEngine>(std::move(*engine)), std::move(*desktop));
  // Plain new is used rather than make_unique because the constructor is private.
  return std::unique_ptr<LinuxBackend>(new LinuxBackend(std::move(parts)));
}

LinuxBackend::LinuxBackend(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
LinuxBackend::~LinuxBackend() = default;

platform::Platform LinuxBackend::platform() {
  return platform::Platform{&parts_->clipboard, &parts_->windows, &parts_->input,
                            &parts_->processes, &parts_->folders, &parts_->sleeper};
}

}  // namespace tessary::x11

namespace tessary::platform {

Result<std::unique_ptr<Backend>> create_system_backend(Report report) {
  // nullptr picks the display named by $DISPLAY.
  auto backend = x11::LinuxBackend::create(nullptr, std::move(report));
  if (!backend) return Error{backend.error()};
  return std::unique_ptr<Backend>(std::move(*backend));
}

}  // namespace tessary::platform
