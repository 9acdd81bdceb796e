#pragma once
// The update that the background check downloaded and verified, kept until
// `restart_app` takes it. At most one is kept; a newer store replaces it.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/guarded.h"
#include "shell/updater/update.h"

namespace tessary {

// The updater's description of the release and the package's bytes.
using UpdatePackage = std::pair<updater::Update, std::vector<std::uint8_t>>;

struct PendingUpdate {
  Guarded<std::optional<UpdatePackage>> slot;
};

}  // namespace tessary
