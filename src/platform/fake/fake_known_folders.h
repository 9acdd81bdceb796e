#pragma once
// Folders set by tests; an unset folder fails to resolve.

#include <mutex>
#include <optional>

#include "platform/known_folders.h"

namespace tessary::platform {

class FakeKnownFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> roaming_app_data() override;
  Result<std::filesystem::path> screenshots() override;

  void set_roaming_app_data(std::optional<std::filesystem::path> path);
  void set_screenshots(std::optional<std::filesystem::path> path);

 private:
  std::mutex mu_;
  std::optional<std::filesystem::path> roaming_;
  std::optional<std::filesystem::path> screenshots_;
};

}  // namespace tessary::platform
