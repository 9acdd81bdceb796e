#pragma once
// The `restart_app` command: installs the kept update (the installer takes
// over and the process ends) or, with none kept, restarts the program.

#include "app/update/update_services.h"

namespace tessary {

// Returns only when installing failed (already logged; the command then
// replies null) or when an injected restart or exit returns.
void restart_app(const UpdateServices& services);

}  // namespace tessary
