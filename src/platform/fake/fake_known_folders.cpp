/*
 * Serves two folder paths set by tests; each fails with an error while unset, and passing nullopt
 * unsets it again. Reads and writes both take mu_, so a test may change a folder while another
 * thread resolves it.
 */
#include "platform/fake/fake_known_folders.h"

namespace tessary::platform {

Result<std::filesystem::path> FakeKnownFolders::roaming_app_data() {
  std::lock_guard lock(mu_);
  if (!roaming_) return error("no application data folder");
  return *roaming_;
}

Result<std::filesystem::path> FakeKnownFolders::screenshots() {
  std::lock_guard lock(mu_);
  if (!screenshots_) return error("no screenshots folder");
  return *screenshots_;
}

void FakeKnownFolders::set_roaming_app_data(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mu_);
  roaming_ = std::move(path);
}

void FakeKnownFolders::set_screenshots(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mu_);
  screenshots_ = std::move(path);
}

}  // namespace tessary::platform
