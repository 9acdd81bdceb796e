#pragma once
// The platform services the program passes around. The parts are owned by a
// backend (the system's, or the fake in tests) that outlives every user.

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/known_folders.h"
#include "platform/processes.h"
#include "platform/sleeper.h"
#include "platform/windows.h"

namespace tessary::platform {

struct Platform {
  Clipboard* clipboard = nullptr;
  Windows* windows = nullptr;
  Input* input = nullptr;
  Processes* processes = nullptr;
  KnownFolders* folders = nullptr;
  Sleeper* sleeper = nullptr;
};

// A backend and the parts it owns.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform platform() = 0;
};

// Where a backend says what it refused from other programs (a clipboard
// owner's data it dropped, and why).
using Report = std::function<void(const std::string&)>;

// The backend this build was made for (X11 on Linux). Fails when the desktop
// cannot be reached.
Result<std::unique_ptr<Backend>> create_system_backend(Report report = {});

}  // namespace tessary::platform
