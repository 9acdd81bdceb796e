#pragma once
// The updater's settings as the application configuration holds them:
//   {"endpoints": ["https://…/updates/latest.json"], "pubkey": "<base64>",
//    "headers": {"Name": "value"}}          ("headers" optional)

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/updater/updater.h"

namespace tessary::updater {

Result<UpdaterConfig> config_from_settings(const nlohmann::json& settings, std::string current_version);

}  // namespace tessary::updater
