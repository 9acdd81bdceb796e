#pragma once
// File lists as X11 programs exchange them: text/uri-list and GNOME's
// x-special/gnome-copied-files, both of file: URIs.

#include <string>
#include <vector>

namespace tessary::x11 {

// The local paths of the file: URIs, percent-decoded, in order; comment
// lines, other schemes and other hosts are skipped, and so is a URI whose
// path, decoded, holds a NUL or is not absolute.
std::vector<std::string> paths_from_uri_list(std::string_view text);
// "copy" or "cut" on the first line, then one URI per line.
std::vector<std::string> paths_from_gnome_copied_files(std::string_view text);

std::string file_uri(std::string_view path);
// One URI per line, each ending in CR LF.
std::string uri_list_from_paths(const std::vector<std::string>& paths);
std::string gnome_copied_files_from_paths(const std::vector<std::string>& paths);

}  // namespace tessary::x11
