/*
 * Writes text with optional rich text and HTML, or a file list with its paths as text, each in one
 * opening under the text retry. Every write first empties the clipboard under the optional
 * condition, then sets each format in turn while keeping track of any failure. close's result
 * counts only when a condition was given. The image write hands off to put_clipboard_image.
 */
#include "clipboard/write_clipboard.h"

#include "base/text.h"
#include "clipboard/clipboard_image.h"
#include "clipboard/open_clipboard.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"

namespace tessary {

namespace {

// A conditional write may not land: close() tells. Otherwise its failure
// says nothing the caller acts on.
bool close_write(platform::Clipboard& clipboard, const UnlessChangedSince& when) {
  const bool landed = clipboard.close();
  return landed || !when;
}

}  // namespace

bool set_clipboard_bytes(platform::Clipboard& clipboard, platform::FormatId format,
                         std::span<const std::uint8_t> bytes) {
  return clipboard.set_data(format, bytes);
}

bool write_clipboard(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                     std::string_view text, const std::optional<std::string>& rtf,
                     const std::optional<std::string>& html, const UnlessChangedSince& when) {
  if (!open_clipboard(clipboard, sleeper, kTextOpenRetry)) return false;
  // A refused empty, such as a clipboard changed since the given sequence, closes without writing
  // and reports failure.
  if (!empty_for_write(clipboard, when)) {
    clipboard.close();
    return false;
  }

  // Text is set in every case, even when empty.
  bool ok = set_clipboard_bytes(clipboard, platform::kFormatUnicodeText, utf16_block(text));

  // Each format is attempted even when an earlier one failed.
  if (rtf) {
    const auto format = clipboard.register_format(platform::kFormatNameRtf);
    std::vector<std::uint8_t> bytes(rtf->begin(), rtf->end());
    // One zero byte ends the RTF block; the reader strips trailing zero bytes again.
    bytes.push_back(0);
    ok = set_clipboard_bytes(clipboard, format, bytes) && ok;
  }
  if (html) {
    const auto format = clipboard.register_format(platform::kFormatNameHtml);
    ok = set_clipboard_bytes(clipboard, format, cf_html_block(*html)) && ok;
  }
  return close_write(clipboard, when) && ok;
}

bool write_clipboard_files(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                           const std::vector<std::string>& paths, const UnlessChangedSince& when) {
  // Both blocks are built before opening, so the clipboard is held only while they are set.
  const auto block = drop_files_block(paths);
  const auto text = utf16_block(join_lines(paths));
  if (!open_clipboard(clipboard, sleeper, kTextOpenRetry)) return false;
  if (!empty_for_write(clipboard, when)) {
    clipboard.close();
    return false;
  }
  bool ok = set_clipboard_bytes(clipboard, platform::kFormatFileDrop, block);
  ok = set_clipboard_bytes(clipboard, platform::kFormatUnicodeText, text) && ok;
  return close_write(clipboard, when) && ok;
}

bool write_clipboard_image(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                           const ImageCodec& codec, const RgbaImage& image) {
  return put_clipboard_image(clipboard, sleeper, codec, image);
}

}  // namespace tessary
