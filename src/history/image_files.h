#pragma once
// Files of the images and icons folders: written whole or not at all, into
// a folder that is made again when it was removed. A disk (or quota) without
// room is told apart from other failures, so that what it refused can wait.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>

#include "base/replacing_file.h"
#include "base/result.h"

namespace tessary {

enum class FileWriteEnd { written, no_room, failed };

struct FileWrite {
  FileWriteEnd end = FileWriteEnd::written;
  std::string error;  // naming the file, unless written
};

// `fill` writes the content into the file (failing it when it cannot).
FileWrite write_image_file(const std::filesystem::path& path, const std::function<void(ReplacingFile&)>& fill);
FileWrite write_image_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes the temporary files that writes ended by a kill left in the folder.
void remove_unfinished_files(const std::filesystem::path& folder);
// Removes the files of the images folder that belong to no clip in `ids`
// ("{id}.png", "{id}-thumb.png", "{id}-link.png"); other names are left alone.
void remove_files_of_gone_clips(const std::filesystem::path& images, const std::set<std::uint64_t>& ids);

}  // namespace tessary
