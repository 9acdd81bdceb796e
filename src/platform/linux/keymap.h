#pragma once
// Windows virtual keys as X keysyms. A key that stands for either side
// (Shift, Ctrl, Alt) lists both; the first keysym is the one typed.

#include <vector>

#include "platform/types.h"

namespace tessary::x11 {

using KeySymbol = unsigned long;

// Empty for keys without an X counterpart here.
std::vector<KeySymbol> keysyms_for(platform::VirtualKey key);

}  // namespace tessary::x11
