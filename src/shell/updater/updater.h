#pragma once
// The shell's updater service: reads the release manifest, downloads and
// verifies a package, and hands it to its installer. It knows nothing of the
// program that uses it; everything program-specific comes in its config.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/updater/minisign.h"
#include "shell/updater/update.h"

namespace tessary::updater {

// This build's platform entry in the manifest, e.g. "linux-x86_64".
std::string current_target();

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // manifest addresses, tried in order; https only
  std::string pubkey;                  // minisign public key, base64 (see minisign.h)
  std::string current_version;         // a semantic version
  std::string target = current_target();
  std::vector<std::string> headers;    // extra request headers, "Name: value"
  std::string user_agent;
  std::string ca_file;                 // empty: the system's trust store
  std::filesystem::path temp_root;     // empty: the system's temporary folder
  std::filesystem::path executable;    // empty: the running executable
  // Ends the process once the installer runs. The default flushes standard
  // streams and exits with code 0 without running any clean-up.
  std::function<void()> exit_process;
};

class Updater {
 public:
  // Fails when the key cannot be read, an endpoint is not https, or the
  // running version is not a semantic version.
  static Result<Updater> create(UpdaterConfig config);

  // Nothing when no strictly newer release is published; downgrades and
  // re-installs of the running version are never offered.
  Result<std::optional<Update>> check() const;
  Result<std::vector<std::uint8_t>> download(const Update& update) const;
  Status verify(std::span<const std::uint8_t> package, const Update& update) const;
  // Verifies again, starts the installer and ends the process; returns only
  // with the reason it could not (or if `exit_process` returns).
  Status install(const Update& update, std::span<const std::uint8_t> package) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  Updater(UpdaterConfig config, MinisignKey key) : config_(std::move(config)), key_(key) {}
  Result<std::optional<Update>> check_endpoint(const std::string& url) const;

  UpdaterConfig config_;
  MinisignKey key_;
};

}  // namespace tessary::updater
