#pragma once
// The application a copy came from: the executable behind the window in front.

#include <optional>
#include <string>

#include "history/source_app.h"
#include "platform/processes.h"
#include "platform/windows.h"

namespace tessary {

// The application is the file that stands for it when the system names one
// for the executable and the window's class (Processes::application_file),
// else the executable. Absent when nothing usable is in front: no window,
// the taskbar, one of the program's own windows that is not shown, a
// process that cannot be queried (or, for a window that names no process, a
// class no installed application claims), or a path without a file name.
std::optional<SourceApp> foreground_source_app(platform::Windows& windows,
                                               platform::Processes& processes);

// The FileDescription of the executable's first version-resource language.
std::optional<std::string> file_description(platform::Processes& processes, const std::string& path);

// Path rules, exposed for their own tests.
std::optional<std::string> path_file_name(std::string_view path);
std::string file_stem(std::string_view file_name);

}  // namespace tessary
