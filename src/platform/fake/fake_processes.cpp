/*
 * Answers process and executable queries from maps that the test fills: process ids to image
 * paths, window classes to executables, executable-and-class pairs to application files, and paths
 * to version resources and icons. Each query copies the stored value out under the mutex and
 * returns nothing for an unknown key. Each setter overwrites any existing entry.
 */
#include "platform/fake/fake_processes.h"

namespace tessary::platform {

std::optional<std::u16string> FakeProcesses::image_path(std::uint32_t process_id) {
  std::lock_guard lock(mu_);
  auto it = paths_.find(process_id);
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

// Version resources and icons are keyed by narrow paths, while image_path() returns UTF-16 ones,
// so a lookup needs the path in narrow form.
std::optional<VersionResource> FakeProcesses::version_resource(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = versions_.find(path);
  if (it == versions_.end()) return std::nullopt;
  return it->second;
}

std::optional<IconPixels> FakeProcesses::executable_icon(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = icons_.find(path);
  if (it == icons_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::u16string> FakeProcesses::executable_for_class(const std::u16string& window_class) {
  std::lock_guard lock(mu_);
  auto it = class_paths_.find(window_class);
  if (it == class_paths_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::u16string> FakeProcesses::application_file(const std::u16string& executable,
                                                              const std::u16string& window_class) {
  std::lock_guard lock(mu_);
  // Only the exact pair matches: the same executable under another window class finds nothing.
  auto it = application_files_.find({executable, window_class});
  if (it == application_files_.end()) return std::nullopt;
  return it->second;
}

void FakeProcesses::set_application_file(std::u16string executable, std::u16string window_class,
                                         std::u16string file) {
  std::lock_guard lock(mu_);
  application_files_[{std::move(executable), std::move(window_class)}] = std::move(file);
}

void FakeProcesses::set_class_executable(std::u16string window_class, std::u16string path) {
  std::lock_guard lock(mu_);
  class_paths_[std::move(window_class)] = std::move(path);
}

void FakeProcesses::add_process(std::uint32_t process_id, std::u16string path) {
  std::lock_guard lock(mu_);
  paths_[process_id] = std::move(path);
}

void FakeProcesses::set_version_resource(const std::string& path, VersionResource resource) {
  std::lock_guard lock(mu_);
  versions_[path] = std::move(resource);
}

// Builds a resource with a single translation entry and one FileDescription string, then stores it
// through set_version_resource(). This replaces any resource set for the path before.
void FakeProcesses::set_description(const std::string& path, std::u16string description) {
  VersionResource resource;
  resource.translations.push_back({0x0409, 0x04b0});
  resource.strings["\\StringFileInfo\\040904b0\\FileDescription"] = std::move(description);
  set_version_resource(path, std::move(resource));
}

void FakeProcesses::set_icon(const std::string& path, IconPixels icon) {
  std::lock_guard lock(mu_);
  icons_[path] = std::move(icon);
}

}  // namespace tessary::platform
