#pragma once
// The clipboard image reader and writer. Both open the clipboard themselves
// (six attempts, 5 ms apart) and decode or encode outside of it.

#include "base/result.h"
#include "clipboard/image_codec.h"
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

}  // namespace tessary
