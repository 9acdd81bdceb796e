#pragma once
// The clipboard image reader and writer. Both open the clipboard themselves
// (six attempts, 5 ms apart) and decode or encode outside of it.

#include "base/result.h"
#include <functional>
#include <vector>

#include "clipboard/image_codec.h"
#include "clipboard/open_clipboard.h"
#include "imaging/rgba_image.h"
#include "platform/clipboard.h"
#include "platform/sleeper.h"

namespace tessary {

// "PNG" when offered, else the device-independent bitmap. A "PNG" that cannot
// be read or decoded is an error; the bitmap is not tried then.
Result<RgbaImage> read_clipboard_image(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                                       const ImageCodec& codec);

// Replaces the clipboard with the image as a bitmap and as "PNG".
bool put_clipboard_image(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                         const ImageCodec& codec, const RgbaImage& image);

// Where a stored PNG is read from, each time a program asks for it.
using PngSource = std::function<Result<std::vector<std::uint8_t>>()>;

// Replaces the clipboard with a stored PNG image that is neither read nor
// decoded before a program asks for it: "PNG" as stored, the bitmap made
// from it. Nothing large is held while it waits to be pasted.
bool put_clipboard_png(platform::Clipboard& clipboard, platform::Sleeper& sleeper, const ImageCodec& codec,
                       PngSource source, const UnlessChangedSince& when = {});

}  // namespace tessary
