#pragma once
// The X11 desktop as a platform backend. Opens two connections of its own
// (the clipboard's, with its thread, and one for windows and input);
// GTK's connection is never used, so every part works from any thread.

#include <memory>

#include "platform/linux/app_directory.h"
#include "platform/linux/desktop_connection.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/selection_engine.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_windows.h"
#include "platform/linux/xdg_folders.h"
#include "platform/linux/xtest_input.h"
#include "platform/platform.h"
#include "platform/sleeper.h"

namespace tessary::x11 {

class LinuxBackend final : public platform::Backend {
 public:
  // nullptr: $DISPLAY.
  static Result<std::unique_ptr<LinuxBackend>> create(const char* display_name = nullptr);

  platform::Platform platform() override;

 private:
  LinuxBackend(std::shared_ptr<SelectionEngine> engine, std::shared_ptr<DesktopConnection> desktop);

  X11Clipboard clipboard_;
  X11Windows windows_;
  XTestInput input_;
  LinuxProcesses processes_;
  XdgFolders folders_;
  platform::SystemSleeper sleeper_;
};

}  // namespace tessary::x11
