#pragma once
// The in-memory backend: every part is a fake that tests drive directly.

#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_input.h"
#include "platform/fake/fake_known_folders.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_sleeper.h"
#include "platform/fake/fake_windows.h"
#include "platform/platform.h"

namespace tessary::platform {

class FakeBackend final : public Backend {
 public:
  Platform platform() override {
    return Platform{&clipboard, &windows, &input, &processes, &folders, &sleeper};
  }

  FakeClipboard clipboard;
  FakeWindows windows;
  FakeInput input;
  FakeProcesses processes;
  FakeKnownFolders folders;
  FakeSleeper sleeper;
};

}  // namespace tessary::platform
