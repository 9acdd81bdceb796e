#pragma once
// One offered release for this platform, as the release manifest describes it.

#include <optional>
#include <string>

namespace tessary::updater {

struct Update {
  std::string version;           // the release's version text
  std::string current_version;   // the running version it replaces
  std::string target;            // the platform entry it came from, e.g. "linux-x86_64"
  std::string download_url;      // https only
  std::string signature;         // base64 of the package's ".minisig" file
  std::string installer;         // installer kind, e.g. "sh"
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

}  // namespace tessary::updater
