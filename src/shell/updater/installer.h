#pragma once
// Hands a verified package over to its installer.
//
// The one kind on Linux, "sh": a self-contained POSIX shell script that
// replaces the installed program. It is written, mode 0700, to a new file in a
// private (0700) temporary folder and run as
//     /bin/sh <script> <path of the running executable>
// in a session of its own, so it outlives this process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary::updater {

struct InstallerLaunch {
  std::filesystem::path temp_root;       // where the private folder is made
  std::filesystem::path executable;      // passed to the installer
};

bool is_supported_installer(std::string_view kind);

// Writes the package to <temp_root>/update-XXXXXX/installer.sh and starts it;
// returns the installer's process id. The caller then ends the process.
Result<int> launch_installer(std::string_view kind, std::span<const std::uint8_t> package,
                             const InstallerLaunch& where);

// The path of this process's executable (/proc/self/exe).
Result<std::filesystem::path> running_executable();

}  // namespace tessary::updater
