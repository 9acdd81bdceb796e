/*
 * Writes the image files of clips through ReplacingFile and tidies the images folder. A failed
 * write reports no_room for a full disk or quota and failed otherwise, with the file's error text.
 * Both clean-ups walk one folder level, touch only regular files and ignore every error, so one
 * bad entry does not stop the rest. remove_files_of_gone_clips keeps only the files whose name
 * maps to an id in the given set, and files whose name maps to no clip.
 */
#include "history/image_files.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/private_folder.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Both a full disk and an exceeded quota count as no room.
bool is_no_room(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

// The clip a file of the images folder belongs to, by its name.
std::optional<std::uint64_t> clip_of_file(std::string_view name) {
  // The order matters: the first suffix that matches decides, so "12-thumb.png" must meet
  // "-thumb.png" before ".png", which would leave "12-thumb" and reject it.
  for (const std::string_view suffix : {"-thumb.png", "-link.png", ".png"}) {
    if (!name.ends_with(suffix)) continue;
    const std::string_view digits = name.substr(0, name.size() - suffix.size());
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Only the name the program writes: no sign, no leading zero.
    if (ec != std::errc{} || end != digits.data() + digits.size() || std::to_string(id) != digits) return std::nullopt;
    return id;
  }
  return std::nullopt;
}

}  // namespace

FileWrite write_image_file(const fs::path& path, const std::function<void(ReplacingFile&)>& fill) {
  std::optional<ReplacingFile> file;
  // Held in an optional so a second ReplacingFile can be built in place for the retry.
  file.emplace(path);
  // The folder was removed while the program runs (by the user, or a
  // clean-up tool): it is made again.
  if (file->failed() && file->error_number() == ENOENT && make_private_folder(path.parent_path())) file.emplace(path);
  // Each step runs only while nothing has failed; fill may fail the file, which is checked before
  // commit.
  if (!file->failed()) fill(*file);
  if (!file->failed()) file->commit();
  if (!file->failed()) return {};
  // The error number and text come from whichever step failed first.
  return {is_no_room(file->error_number()) ? FileWriteEnd::no_room : FileWriteEnd::failed, file->error_text()};
}

FileWrite write_image_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // The lambda holds only the span, so the bytes must stay valid for the call, which they do
  // because fill runs inside it.
  return write_image_file(path, [bytes](ReplacingFile& file) { file.write(bytes.data(), bytes.size()); });
}

void remove_unfinished_files(const fs::path& folder) {
  std::error_code ec;
  // A folder that cannot be opened, or an error while iterating, ends the walk quietly.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // Only regular files whose names is_unfinished_file_name accepts are removed.
    if (is_unfinished_file_name(it->path().filename().native()) && it->is_regular_file(ignored)) {
      fs::remove(it->path(), ignored);
    }
  }
}

void remove_files_of_gone_clips(const fs::path& images, const std::set<std::uint64_t>& ids) {
  std::error_code ec;
  for (fs::directory_iterator it(images, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<std::uint64_t> clip = clip_of_file(it->path().filename().native());
    std::error_code ignored;
    // Files whose names map to no clip id are kept.
    if (clip && !ids.contains(*clip) && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

}  // namespace tessary
