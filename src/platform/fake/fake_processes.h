#pragma once
// Processes, executables, version resources and icons set by tests.

#include <map>
#include <mutex>

#include "platform/processes.h"

namespace tessary::platform {

class FakeProcesses final : public Processes {
 public:
  std::optional<std::u16string> image_path(std::uint32_t process_id) override;
  std::optional<VersionResource> version_resource(const std::string& path) override;
  std::optional<IconPixels> executable_icon(const std::string& path) override;
  std::optional<std::u16string> executable_for_class(const std::u16string& window_class) override;
  std::optional<std::u16string> application_file(const std::u16string& executable,
                                                 const std::u16string& window_class) override;

  // A process whose image path can be read; others cannot be opened.
  void add_process(std::uint32_t process_id, std::u16string path);
  void set_version_resource(const std::string& path, VersionResource resource);
  // Shorthand: one translation (0x0409, 0x04b0) with this FileDescription.
  void set_description(const std::string& path, std::u16string description);
  void set_icon(const std::string& path, IconPixels icon);
  void set_class_executable(std::u16string window_class, std::u16string path);
  void set_application_file(std::u16string executable, std::u16string window_class, std::u16string file);

 private:
  std::mutex mu_;
  std::map<std::uint32_t, std::u16string> paths_;
  std::map<std::string, VersionResource> versions_;
  std::map<std::string, IconPixels> icons_;
  std::map<std::u16string, std::u16string> class_paths_;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> application_files_;
};

}  // namespace tessary::platform
