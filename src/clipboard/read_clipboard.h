#pragma once
// One reading of the clipboard for the watcher: text, rich text, the HTML
// fragment and the file list, taken in a single opening.

#include <optional>
#include <string>
#include <vector>

#include "history/clip.h"
#include "platform/clipboard.h"
#include "platform/sleeper.h"

namespace tessary {

struct ClipboardContents {
  // Up to its first NUL; absent when the format is not there.
  std::optional<std::string> text;
  // Trailing zero bytes removed; present, maybe empty, whenever it was read.
  std::optional<std::string> rtf;
  // Absent unless the header gives valid offsets and the fragment is not blank.
  std::optional<std::string> html;
  std::vector<std::string> file_paths;

  RichContent rich_content() const { return RichContent{rtf, html}; }
  bool operator==(const ClipboardContents&) const = default;
};

struct ClipboardReading {
  // The copier asked clipboard managers to leave this change alone.
  bool excluded = false;
  // Empty when excluded or when the clipboard would not open.
  ClipboardContents contents;
};

ClipboardReading read_clipboard(platform::Clipboard& clipboard, platform::Sleeper& sleeper);

}  // namespace tessary
