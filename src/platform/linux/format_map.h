#pragma once
// How the Windows clipboard formats map onto X11 targets, both ways.
//
//   Unicode text   <- UTF8_STRING, text/plain;charset=utf-8, STRING
//                  -> the same three, and TEXT
//   Rich Text      <- text/rtf, application/rtf        -> text/rtf
//   HTML Format    <- text/html, wrapped as the block  -> text/html, the fragment
//   file drop      <- text/uri-list, x-special/gnome-copied-files -> both
//   PNG            <- image/png                        -> image/png
//   DIB (v5)       <- image/bmp                        -> image/bmp
// Any other registered name travels as a target of the same name. The two
// clipboard-manager hints are handled by the clipboard itself.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/large_buffer.h"
#include "platform/linux/text_codec.h"

namespace tessary::x11 {

enum class FormatKind {
  unicode_text,
  file_drop,
  dib,
  rtf,
  html,
  png,
  exclude_monitor,
  can_include,
  named,
};

struct FormatSpec {
  FormatKind kind = FormatKind::named;
  std::string name;  // the registered name; empty for standard formats
};

// The kind of a registered name.
FormatKind kind_of_name(std::string_view name);

// Targets that can give the format, best first.
std::vector<std::string> read_targets(const FormatSpec& format);

// The data of `target` in the Windows shape; absent when it cannot be used.
// Formats that need no conversion hand `data` back without copying it. A text
// can grow on the way (invalid UTF-8 threefold): one that would pass
// `max_text` bytes as UTF-8 is an error saying so, and is never built.
Result<std::optional<Bytes>> to_windows(const FormatSpec& format, std::string_view target, Bytes data,
                                        std::size_t max_text);

struct TargetData {
  std::string target;
  std::string type;  // empty: the target's own name
  std::shared_ptr<const OfferBuffer> bytes;
};

// The one target that carries the format, for formats offered as one.
std::optional<std::string> single_target(const FormatSpec& format);

// What to offer for data written in the Windows shape; empty when nothing
// on X11 carries the format.
std::vector<TargetData> to_targets(const FormatSpec& format, std::span<const std::uint8_t> data);

// Password managers list this target with their copies (holding "secret").
inline constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";

}  // namespace tessary::x11
