#pragma once
// Well-known per-user folders.

#include <filesystem>

#include "base/result.h"

namespace tessary::platform {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;

  // The per-user application data folder (the program adds its own name).
  virtual Result<std::filesystem::path> roaming_app_data() = 0;
  // Where the system's screenshot tools save their files.
  virtual Result<std::filesystem::path> screenshots() = 0;
};

}  // namespace tessary::platform
