/*
 * Runs the update flow over a validated config. create checks endpoints, version and key, and
 * fills in defaults. check reads the manifest endpoint by endpoint. download fetches the package,
 * verify checks its minisign signature against the parsed key, and install verifies once more
 * before launching the installer and ending the process. Every request takes the config's headers,
 * user agent and CA file through request_for.
 */
#include "shell/updater/updater.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "shell/updater/https_get.h"
#include "shell/updater/installer.h"
#include "shell/updater/manifest.h"
#include "shell/updater/semver.h"

namespace tessary::updater {
namespace {

// Body caps: 1 << 20 is 1,048,576 bytes for a manifest; 512 << 20 is 512 MiB for a package.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;

bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const std::string& h) {
    if (h.size() <= name.size() || h[name.size()] != ':') return false;
    return ascii_iequals(std::string_view(h).substr(0, name.size()), name);
  });
}

HttpsRequest request_for(const UpdaterConfig& config, std::string url) {
  HttpsRequest r;
  r.url = std::move(url);
  r.headers = config.headers;
  r.user_agent = config.user_agent;
  r.ca_file = config.ca_file;
  return r;
}

// _exit skips atexit handlers and stdio's own flushing, so every C stream is flushed first.
void exit_now() {
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

// Chosen at compile time from the architecture macros.
std::string current_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<Updater> Updater::create(UpdaterConfig config) {
  if (config.endpoints.empty()) return error("the updater has no endpoint");
  for (const std::string& url : config.endpoints)
    if (!url.starts_with("https://")) return error("the update endpoint " + url + " is not https");
  if (auto v = parse_semver(config.current_version); !v)
    return error("the running version: " + v.error());
  auto key = parse_public_key(config.pubkey);
  if (!key) return error("the updater's public key: " + key.error());
  // If the system's temporary folder cannot be found, "/tmp" is used.
  if (config.temp_root.empty()) {
    std::error_code ec;
    config.temp_root = std::filesystem::temp_directory_path(ec);
    if (ec) config.temp_root = "/tmp";
  }
  if (!config.exit_process) config.exit_process = exit_now;
  return Updater(std::move(config), *key);
}

// Each manifest fetch has a 30 s total timeout; read_manifest then decides whether the body offers
// a release for this version and target.
Result<std::optional<Update>> Updater::check_endpoint(const std::string& url) const {
  HttpsRequest r = request_for(config_, url);
  r.total_timeout = std::chrono::seconds(30);
  r.max_body_bytes = kMaxManifestBytes;
  auto body = https_get(r);
  if (!body) return Error{body.error()};
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  return read_manifest(text, config_.current_version, config_.target);
}

// The first endpoint that answers wins, even when it offers nothing. Only when all fail are their
// errors joined, e.g. "A; B" for two failures.
Result<std::optional<Update>> Updater::check() const {
  std::string failures;
  for (const std::string& url : config_.endpoints) {
    auto found = check_endpoint(url);
    if (found) return found;
    if (!failures.empty()) failures += "; ";
    failures += found.error();
  }
  return error(failures);
}

// An Accept header is added only when the config does not already set one. Unlike the manifest
// fetch, no total timeout is set here.
Result<std::vector<std::uint8_t>> Updater::download(const Update& update) const {
  HttpsRequest r = request_for(config_, update.download_url);
  if (!has_header(r.headers, "Accept")) r.headers.push_back("Accept: application/octet-stream");
  r.max_body_bytes = kMaxPackageBytes;
  return https_get(r);
}

Status Updater::verify(std::span<const std::uint8_t> package, const Update& update) const {
  auto sig = parse_signature_base64(update.signature);
  if (!sig) return error("the package's signature: " + sig.error());
  return verify_signature(package, *sig, key_);
}

// The signature is checked again, so install does not depend on verify having been called.
// exit_process runs only after the installer has launched, and {} is returned only if exit_process
// comes back.
Status Updater::install(const Update& update, std::span<const std::uint8_t> package) const {
  if (auto ok = verify(package, update); !ok) return ok;
  if (!is_supported_installer(update.installer))
    return error("installer kind \"" + update.installer + "\" is not supported");
  std::filesystem::path exe = config_.executable;
  if (exe.empty()) {
    auto running = running_executable();
    if (!running) return Error{running.error()};
    exe = *running;
  }
  auto pid = launch_installer(update.installer, package, InstallerLaunch{config_.temp_root, exe});
  if (!pid) return Error{pid.error()};
  config_.exit_process();
  return {};
}

}  // namespace tessary::updater
