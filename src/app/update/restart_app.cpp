#include "app/update/restart_app.h"

#include "state/log.h"

namespace tessary {

void restart_app(const UpdateServices& services) {
  log_line("restart requested");
  {
    auto slot = services.pending->slot.lock();
    if (slot->has_value()) {
      // Taken out whatever happens next; the lock stays held while
      // installing, so a store cannot overlap the install.
      const UpdatePackage kept = std::move(**slot);
      slot->reset();
      auto updater = services.updater();
      const Status installed =
          updater ? updater->install(kept.first, kept.second) : Status(Error{updater.error()});
      if (!installed) log_line("update install failed: " + installed.error());
      return;
    }
  }
  services.restart();
}

}  // namespace tessary
