/*
 * Reads an image off the clipboard, preferring the registered "PNG" format over the version-5
 * bitmap, and writes images as both formats. Each function opens the clipboard with the image
 * retry, copies bytes in or out, and closes it with no decoding done while it is open.
 * put_clipboard_png registers renderers instead of data, so the stored PNG is fetched, checked and
 * converted only when a program asks for a format.
 */
#include "clipboard/clipboard_image.h"

#include <algorithm>
#include <array>
#include <optional>

#include "clipboard/dib.h"
#include "clipboard/open_clipboard.h"

namespace tessary {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Only the eight-byte signature is checked; anything after it is left to the decoder.
bool is_png(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// What one opening found, so that decoding happens after the clipboard is closed.
struct ImageBytes {
  // Records which decoder the bytes go to once the clipboard is closed.
  enum class Kind { png, dib } kind;
  std::vector<std::uint8_t> bytes;
};

Result<ImageBytes> take_image_bytes(platform::Clipboard& clipboard) {
  // A zero format id counts as no PNG offered, and the bitmap is tried instead.
  const platform::FormatId png = clipboard.register_format(platform::kFormatNamePng);
  if (png != 0 && clipboard.is_format_available(png)) {
    auto data = clipboard.get_data(png);
    if (!data) return error("failed to read clipboard PNG data");
    return ImageBytes{ImageBytes::Kind::png, std::move(*data)};
  }
  if (clipboard.is_format_available(platform::kFormatDibV5)) {
    auto data = clipboard.get_data(platform::kFormatDibV5);
    if (!data) return error("failed to read clipboard image data");
    // A bitmap shorter than a version-5 header is refused before any decoding.
    if (data->size() < kBitmapV5HeaderSize) return error("clipboard image data is too short");
    return ImageBytes{ImageBytes::Kind::dib, std::move(*data)};
  }
  return error("no image on the clipboard");
}

}  // namespace

Result<RgbaImage> read_clipboard_image(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                                       const ImageCodec& codec) {
  if (!open_clipboard(clipboard, sleeper, kImageOpenRetry)) return error("failed to open the clipboard");
  auto taken = take_image_bytes(clipboard);
  // The clipboard is closed on every path, before the taken bytes or the error are examined.
  clipboard.close();
  if (!taken) return error(taken.error());

  if (taken->kind == ImageBytes::Kind::png) {
    // decode accepts any supported format it detects, so without this check a "PNG" entry holding
    // some other image type would be decoded.
    if (!is_png(taken->bytes)) return error("clipboard PNG data is not a PNG image");
    return codec.decode(taken->bytes);
  }
  // Decoded as it is: a file header put in front would copy the whole bitmap.
  return codec.decode_dib(taken->bytes);
}

bool put_clipboard_image(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                         const ImageCodec& codec, const RgbaImage& image) {
  // Both encodings are made before opening, so the clipboard is held only
  // for the hand-over.
  auto dib = rgba_to_dibv5(image);
  // A failed encoding returns before the clipboard is opened, leaving it untouched.
  if (!dib) return false;
  auto png = codec.encode_png(image);
  if (!png) return false;

  if (!open_clipboard(clipboard, sleeper, kImageOpenRetry)) return false;
  // If the clipboard cannot be emptied, it is closed unchanged and the write reports failure.
  if (!clipboard.empty()) {
    clipboard.close();
    return false;
  }
  bool ok = clipboard.set_data(platform::kFormatDibV5, *dib);
  const platform::FormatId png_format = clipboard.register_format(platform::kFormatNamePng);
  // The `&& ok` order makes set_data run even after the bitmap failed.
  ok = clipboard.set_data(png_format, *png) && ok;
  clipboard.close();
  return ok;
}

bool put_clipboard_png(platform::Clipboard& clipboard, platform::Sleeper& sleeper, const ImageCodec& codec,
                       PngSource source, const UnlessChangedSince& when) {
  // Each renderer calls its own copy of source, so pasting both formats reads the stored PNG
  // twice. Missing or non-PNG bytes render nothing.
  platform::Clipboard::Renderer png = [source]() -> std::optional<std::vector<std::uint8_t>> {
    auto bytes = source();
    if (!bytes || !is_png(*bytes)) return std::nullopt;
    return std::move(*bytes);
  };
  platform::Clipboard::Renderer dib = [source, codec]() -> std::optional<std::vector<std::uint8_t>> {
    auto bytes = source();
    if (!bytes || !is_png(*bytes)) return std::nullopt;
    auto image = codec.decode(*bytes);
    *bytes = std::vector<std::uint8_t>();
    if (!image) return std::nullopt;
    auto block = rgba_to_dibv5(*image);
    if (!block) return std::nullopt;
    return std::move(*block);
  };

  if (!open_clipboard(clipboard, sleeper, kImageOpenRetry)) return false;
  if (!empty_for_write(clipboard, when)) {
    clipboard.close();
    return false;
  }
  bool ok = clipboard.set_data_deferred(platform::kFormatDibV5, std::move(dib));
  const platform::FormatId png_format = clipboard.register_format(platform::kFormatNamePng);
  ok = clipboard.set_data_deferred(png_format, std::move(png)) && ok;
  const bool landed = clipboard.close();
  // With a condition, a close that reports the write did not land is a failure; without one, only
  // the set results count.
  return (landed || !when) && ok;
}

}  // namespace tessary
