// One clipboard reading, and one image reading, over whatever another
// application could have put on the clipboard.

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "clipboard/clipboard_image.h"
#include "clipboard/imaging_codec.h"
#include "clipboard/read_clipboard.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/fake/fake_platform.h"

using namespace tessary;
using platform::FakeClipboard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // The eight formats another application may offer. Bit i of the first input byte offers
  // formats[i], so a byte of 0x05 offers the first and the third.
  const FakeClipboard::FormatKey formats[] = {
      platform::kFormatUnicodeText,
      std::string(platform::kFormatNameRtf),
      std::string(platform::kFormatNameHtml),
      platform::kFormatFileDrop,
      std::string(platform::kFormatNameExcludeFromMonitor),
      std::string(platform::kFormatNameCanIncludeInHistory),
      std::string(platform::kFormatNamePng),
      platform::kFormatDibV5,
  };
  // First byte: which formats are offered; second: how many opens fail.
  const std::uint8_t offered = in.byte();
  // The count of failing opens is kept below 32; a byte of 37 gives 5.
  const int failed_opens = in.byte() % 32;
  std::vector<FakeClipboard::Entry> entries;
  for (std::size_t i = 0; i < std::size(formats); ++i) {
    // Formats are filled in bit order, each taking one length-prefixed piece, so a short input
    // leaves the later formats empty.
    if ((offered >> i & 1) != 0) entries.push_back({formats[i], in.piece()});
  }

  platform::FakeBackend backend;
  backend.clipboard.copy_from_other_app(entries);
  backend.clipboard.fail_next_opens(failed_opens);
  const ClipboardReading reading = read_clipboard(backend.clipboard, backend.sleeper);
  // Whatever the data and however many opens failed, the reading must leave the clipboard closed.
  FUZZ_CHECK(!backend.clipboard.is_open());
  const ClipboardContents& c = reading.contents;
  // An excluded reading keeps no contents at all.
  if (reading.excluded) FUZZ_CHECK(c == ClipboardContents{});
  if (c.text) FUZZ_CHECK(is_valid_utf8(*c.text) && c.text->find('\0') == std::string::npos);
  if (c.html) FUZZ_CHECK(is_valid_utf8(*c.html) && !is_blank(*c.html));
  if (c.rtf) FUZZ_CHECK(c.rtf->empty() || c.rtf->back() != '\0');
  for (const std::string& path : c.file_paths) FUZZ_CHECK(is_valid_utf8(path));

  // The codec is built once and shared by every run. The image reading gets the failure count
  // modulo 8, so at most 7 of its opens fail.
  static const ImageCodec codec = imaging_codec();
  backend.clipboard.fail_next_opens(failed_opens % 8);
  const Result<RgbaImage> image = read_clipboard_image(backend.clipboard, backend.sleeper, codec);
  FUZZ_CHECK(!backend.clipboard.is_open());
  if (image) {
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    FUZZ_CHECK(image->rgba.size() == std::uint64_t{image->width} * image->height * 4);
  }
  return 0;
}
