#pragma once
// Processes on Linux: the executable from /proc/PID/exe; the description
// and icon that Windows keeps in an executable's resources come from the
// application's desktop entry (its Name, and the icon its Icon names, looked
// up in the icon theme). The entry file stands for the application: the
// resources of an entry file are its own, those of an executable come from
// the entry that starts it.

#include <memory>

#include "platform/linux/app_directory.h"
#include "platform/processes.h"

namespace tessary::x11 {

class LinuxProcesses final : public platform::Processes {
 public:
  // `proc` is the procfs mount; tests point it elsewhere.
  // `icon_theme`: the theme searched first for icons (empty: GTK's default).
  LinuxProcesses(std::shared_ptr<AppDirectory> apps, std::filesystem::path proc = "/proc",
                 std::string icon_theme = {});

  std::optional<std::u16string> image_path(std::uint32_t process_id) override;
  // One translation, US English / Unicode, holding FileDescription.
  std::optional<platform::VersionResource> version_resource(const std::string& path) override;
  std::optional<platform::IconPixels> executable_icon(const std::string& path) override;
  std::optional<std::u16string> executable_for_class(const std::u16string& window_class) override;
  // The .desktop file of the entry AppDirectory::find chooses.
  std::optional<std::u16string> application_file(const std::u16string& executable,
                                                 const std::u16string& window_class) override;

 private:
  std::optional<DesktopEntry> entry_for(const std::string& path);

  std::shared_ptr<AppDirectory> apps_;
  std::filesystem::path proc_;
  std::string icon_theme_;
};

// The sub-block under which version_resource() files the description.
inline constexpr const char* kDescriptionKey = "\\StringFileInfo\\040904b0\\FileDescription";

}  // namespace tessary::x11
