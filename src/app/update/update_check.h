#pragma once
// The background update check: asks the updater for a newer release,
// downloads and verifies it, keeps it and tells the page "update-ready".

#include <optional>
#include <string>

#include "base/result.h"
#include "app/update/update_services.h"

namespace tessary {

// The new version once its package is downloaded, verified and kept in
// `pending`; nothing when no newer release exists.
Result<std::optional<std::string>> check_and_download_update(const UpdateServices& services);

// Checks at once, then after every `interval` until an update is ready.
void update_check_loop(const UpdateServices& services);

// Runs `update_check_loop` on a detached thread named "update-check".
Status start_update_check_thread(UpdateServices services);

}  // namespace tessary
