/*
 * Registers the updater as a plugin. Its setup stores the parsed settings, or the parse error, as
 * managed app state, which `configured` and `updater_for` read later.
 */
#include "shell/updater/plugin.h"

#include <memory>

#include "shell/app.h"
#include "shell/updater/settings.h"

namespace tessary::updater {
namespace {

struct UpdaterState {
  Result<UpdaterConfig> config;
  // True whenever settings were present, even if they could not be parsed.
  bool configured;
};

}  // namespace

shell::Plugin plugin() {
  shell::Plugin p;
  p.name = "updater";
  p.setup = [](shell::App& app, const nlohmann::json& settings) -> Status {
    const shell::Identity& id = app.config().identity;
    auto config = config_from_settings(settings, id.version);
    if (config) config->user_agent = id.product_name + "/" + id.version;
    // A failed configuration is stored as is, and the user agent is added only to a usable one.
    app.manage(std::make_shared<UpdaterState>(UpdaterState{std::move(config), !settings.is_null()}));
    return {};
  };
  return p;
}

bool configured(shell::App& app) {
  const auto state = app.state<UpdaterState>();
  return state && state->configured;
}

Result<Updater> updater_for(shell::App& app) {
  const auto state = app.state<UpdaterState>();
  if (!state) return error("the updater is not registered");
  if (!state->config) return Error{state->config.error()};
  return Updater::create(*state->config);
}

}  // namespace tessary::updater
