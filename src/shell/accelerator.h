#pragma once
// Accelerator texts such as "CommandOrControl+Shift+V" or "Control+Shift+KeyV":
// modifier tokens joined by "+", then exactly one key token, all compared
// without regard to case. The key becomes an X keysym, so two spellings of the
// same combination compare equal.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary::shell {

enum Modifier : std::uint8_t {
  kCtrl = 1 << 0,
  kAlt = 1 << 1,
  kShift = 1 << 2,
  kSuper = 1 << 3,
};

struct Accelerator {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::uint32_t keysym = 0;    // an X keysym (keysymdef.h / XF86keysym.h)

  bool operator==(const Accelerator&) const = default;
};

Result<Accelerator> parse_accelerator(std::string_view text);

// The keys as a person reads them, for messages and logs: "Ctrl+Shift+V",
// "Alt+Space", "Super+Shift+1".
std::string describe(const Accelerator& accelerator);

}  // namespace tessary::shell
