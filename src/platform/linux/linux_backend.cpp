#include "platform/linux/linux_backend.h"

#include <cstdlib>

namespace tessary::x11 {

Result<std::unique_ptr<LinuxBackend>> LinuxBackend::create(const char* display_name) {
  auto engine = SelectionEngine::start(display_name);
  if (!engine) return Error{engine.error()};
  auto desktop = DesktopConnection::open(display_name);
  if (!desktop) return Error{desktop.error()};
  return std::unique_ptr<LinuxBackend>(
      new LinuxBackend(std::shared_ptr<SelectionEngine>(std::move(*engine)), std::move(*desktop)));
}

LinuxBackend::LinuxBackend(std::shared_ptr<SelectionEngine> engine, std::shared_ptr<DesktopConnection> desktop)
    : clipboard_(std::move(engine)),
      windows_(desktop),
      input_(desktop),
      processes_(std::make_shared<AppDirectory>(xdg_data_dirs(), std::getenv("PATH") ? std::getenv("PATH") : "")) {}

platform::Platform LinuxBackend::platform() {
  return platform::Platform{&clipboard_, &windows_, &input_, &processes_, &folders_, &sleeper_};
}

}  // namespace tessary::x11

namespace tessary::platform {

Result<std::unique_ptr<Backend>> create_system_backend() {
  auto backend = x11::LinuxBackend::create();
  if (!backend) return Error{backend.error()};
  return std::unique_ptr<Backend>(std::move(*backend));
}

}  // namespace tessary::platform
