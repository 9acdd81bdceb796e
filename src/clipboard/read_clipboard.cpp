/*
 * Takes one snapshot of the clipboard for the watcher, opening it with the text retry. It first
 * checks the copier's opt-out formats, then reads text, rich text, the HTML fragment and the file
 * list in that order, and closes the clipboard once. A failed open and an excluded change both
 * leave the contents empty.
 */
#include "clipboard/read_clipboard.h"

#include "base/text.h"
#include "clipboard/open_clipboard.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"

namespace tessary {
namespace {

using platform::Clipboard;
using platform::FormatId;

std::optional<std::vector<std::uint8_t>> read_named(Clipboard& clipboard, const char* name) {
  const FormatId id = clipboard.register_format(name);
  // A format name that cannot be registered reads as absent.
  if (id == 0) return std::nullopt;
  return clipboard.get_data(id);
}

bool excluded_by_copier(Clipboard& clipboard) {
  const FormatId exclude = clipboard.register_format(platform::kFormatNameExcludeFromMonitor);
  // The exclude format excludes by its presence alone. The can-include format excludes only when
  // its first byte is 0, so an empty or nonzero value lets the copy in.
  if (exclude != 0 && clipboard.is_format_available(exclude)) return true;
  const auto can_include = read_named(clipboard, platform::kFormatNameCanIncludeInHistory);
  return can_include && !can_include->empty() && (*can_include)[0] == 0;
}

std::optional<std::string> read_text(Clipboard& clipboard) {
  const auto data = clipboard.get_data(platform::kFormatUnicodeText);
  if (!data) return std::nullopt;
  return utf16_block_text(*data);
}

std::optional<std::string> read_rtf(Clipboard& clipboard) {
  const auto data = read_named(clipboard, platform::kFormatNameRtf);
  if (!data) return std::nullopt;
  // An RTF block made only of zero bytes stays present but empty.
  std::string rtf(data->begin(), data->end());
  while (!rtf.empty() && rtf.back() == '\0') rtf.pop_back();
  return rtf;
}

std::optional<std::string> read_html(Clipboard& clipboard) {
  const auto data = read_named(clipboard, platform::kFormatNameHtml);
  if (!data) return std::nullopt;
  return cf_html_fragment(*data);
}

std::vector<std::string> read_files(Clipboard& clipboard) {
  const auto data = clipboard.get_data(platform::kFormatFileDrop);
  // A missing drop list gives an empty list rather than an absent one.
  if (!data) return {};
  return drop_files_paths(*data);
}

}  // namespace

ClipboardReading read_clipboard(Clipboard& clipboard, platform::Sleeper& sleeper) {
  ClipboardReading reading;
  if (!open_clipboard(clipboard, sleeper, kTextOpenRetry)) return reading;
  if (excluded_by_copier(clipboard)) {
    clipboard.close();
    reading.excluded = true;
    return reading;
  }
  auto& c = reading.contents;
  c.text = read_text(clipboard);
  c.rtf = read_rtf(clipboard);
  c.html = read_html(clipboard);
  c.file_paths = read_files(clipboard);
  clipboard.close();
  return reading;
}

}  // namespace tessary
