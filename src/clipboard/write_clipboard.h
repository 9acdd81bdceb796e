#pragma once
// The program's own clipboard writes. Each replaces the whole contents and
// reports only whether every format it attempted was set.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/image_codec.h"
#include "clipboard/open_clipboard.h"
#include "imaging/rgba_image.h"
#include "platform/clipboard.h"
#include "platform/sleeper.h"

namespace tessary {

// Unicode text always; "Rich Text Format" and "HTML Format" when given.
bool write_clipboard(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                     std::string_view text, const std::optional<std::string>& rtf,
                     const std::optional<std::string>& html, const UnlessChangedSince& when = {});

// The file drop list, and the paths as text, one a line, for programs that
// paste text only (editors, terminals).
bool write_clipboard_files(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                           const std::vector<std::string>& paths, const UnlessChangedSince& when = {});

bool write_clipboard_image(platform::Clipboard& clipboard, platform::Sleeper& sleeper,
                           const ImageCodec& codec, const RgbaImage& image);

// One format on the already opened and emptied clipboard.
bool set_clipboard_bytes(platform::Clipboard& clipboard, platform::FormatId format,
                         std::span<const std::uint8_t> bytes);

}  // namespace tessary
