#pragma once

#include <filesystem>

#include "base/result.h"

namespace tessary {

// A folder for this user alone: made, with its missing parents, with no
// access for anyone else (0700, whatever the umask), and an older, wider one
// of the user's narrowed. A file or another account's folder in its place is
// an error naming it. A symbolic link in its place is used only when the
// folder it leads to is already the user's alone: no mode is ever changed
// through a link.
Status make_private_folder(const std::filesystem::path& dir);

// Takes the rights of others away from a file of the user's, on the file
// itself: a symbolic link in its place, and whatever it leads to, are left
// as they are (an error saying so). A missing file is no error.
Status narrow_private_file(const std::filesystem::path& path);

}  // namespace tessary
