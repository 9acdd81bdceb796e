#pragma once
// The JSON release manifest (format in docs/updates.md).

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/updater/update.h"

namespace tessary::updater {

// The offered update when the manifest's version is strictly newer than
// `running_version`; nothing when it is not. A newer release without an entry
// for `target`, or with an entry that is incomplete, is an error.
Result<std::optional<Update>> read_manifest(std::string_view json, std::string_view running_version,
                                            std::string_view target);

}  // namespace tessary::updater
