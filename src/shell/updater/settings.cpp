/*
 * Turns the updater's JSON settings object into an UpdaterConfig, stopping with a message at the
 * first missing or wrongly typed field.
 */
#include "shell/updater/settings.h"

namespace tessary::updater {

// The running version is stored as given; Updater::create is what parses it as a semantic version.
Result<UpdaterConfig> config_from_settings(const nlohmann::json& settings, std::string current_version) {
  if (!settings.is_object()) return error("the updater has no configuration");
  UpdaterConfig config;
  config.current_version = std::move(current_version);

  // Endpoints must be a non-empty array of strings, kept in their order; their https scheme is
  // checked later, by Updater::create.
  const auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty())
    return error("the updater configuration has no endpoints");
  for (const auto& e : *endpoints) {
    if (!e.is_string()) return error("the updater configuration has an endpoint that is not a text");
    config.endpoints.push_back(e.get<std::string>());
  }

  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string())
    return error("the updater configuration has no public key");
  config.pubkey = pubkey->get<std::string>();

  // Headers are optional; each member becomes one "Name: value" line, in the order items() yields
  // them, and a single non-string value fails the whole configuration.
  if (const auto headers = settings.find("headers"); headers != settings.end()) {
    if (!headers->is_object()) return error("the updater configuration's headers are not an object");
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return error("the updater header " + name + " is not a text");
      config.headers.push_back(name + ": " + value.get<std::string>());
    }
  }
  return config;
}

}  // namespace tessary::updater
