#pragma once
// A file written whole or not at all: the content goes to a temporary file
// beside the target ("<name>.tmp-XXXXXX", readable by its user alone), which
// is renamed over the target only once it is complete. Whoever reads the
// target, and the next start after a kill, never finds half a file there.

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessary {

class ReplacingFile {
 public:
  // Creates the temporary file; `failed()` tells whether that worked.
  explicit ReplacingFile(std::filesystem::path target);
  // Removes the temporary file unless `commit` renamed it.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Buffered through 8 KiB; false once anything failed, and nothing more is
  // written then.
  bool write(const void* data, std::size_t size);
  // Writes out the buffer, closes the file and renames it over the target.
  bool commit();
  // Fails the file for a reason of the content's own (an encoder's error).
  void fail(std::string reason);

  bool failed() const { return error_number_ != 0 || !reason_.empty(); }
  // The system's error number of the call that failed; 0 for `fail`.
  int error_number() const { return error_number_; }
  // What failed, naming the target.
  std::string error_text() const;
  const std::filesystem::path& target() const { return target_; }

 private:
  bool flush();
  void fail_with(int error_number);

  std::filesystem::path target_;
  std::string temp_;  // empty once renamed, or when never created
  int fd_ = -1;
  int error_number_ = 0;
  std::string reason_;
  std::size_t buffered_ = 0;
  std::array<char, 8192> buffer_;
};

// Whether a name is that of a temporary file of a write that never
// finished (the program was ended during it).
bool is_unfinished_file_name(std::string_view name);

}  // namespace tessary
