#pragma once
// The updater as a shell service: registered with `Builder::updater`, it
// reads its settings from the configuration and keeps them as managed state;
// `updater_for` then gives an updater to whoever asks.

#include "base/result.h"
#include "shell/builder.h"
#include "shell/updater/updater.h"

namespace tessary::updater {

// Never fails at start: settings that cannot be used make every later
// `updater_for` fail with the reason instead.
shell::Plugin plugin();

// The configuration gave the updater settings (usable or not); a build
// without them never checks.
bool configured(shell::App& app);

// An updater with the configured endpoints, key and headers, the
// application's version and the user agent "<product>/<version>".
Result<Updater> updater_for(shell::App& app);

}  // namespace tessary::updater
