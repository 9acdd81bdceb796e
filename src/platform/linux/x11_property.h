#pragma once
// Reading and writing window properties of any size and format.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/xlib.h"

namespace tessary::x11 {

struct Property {
  Atom type = None;
  int format = 0;  // 8, 16 or 32
  // Items packed at their own width (32-bit items as 4 bytes, not as longs).
  std::vector<std::uint8_t> bytes;
  std::size_t items() const { return format == 0 ? 0 : bytes.size() / (format / 8); }
};

// No limit on what one read brings.
inline constexpr std::size_t kWholeProperty = std::size_t(0x1FFFFFFF) * 4;

// Empty when the property does not exist or the window is gone.
std::optional<Property> read_property(Display* display, Window window, Atom property, bool remove);

struct Appended {
  long bytes = -1;    // appended; -1 when the property does not exist
  bool more = false;  // it held more than was read (and was not removed)
};

// Reads up to `max_bytes` (rounded up to whole 32-bit units) of the property
// and appends its items to `into` (whose type and format it sets when unset).
// A property that holds more stays in place, whatever `remove` says.
Appended append_property(Display* display, Window window, Atom property, bool remove, Property& into,
                         std::size_t max_bytes = kWholeProperty);

// 32-bit items as Xlib wants them (longs).
void write_property32(Display* display, Window window, Atom property, Atom type,
                      const std::vector<std::uint32_t>& items);
void write_property8(Display* display, Window window, Atom property, Atom type,
                     const std::uint8_t* data, std::size_t size);

std::vector<std::uint32_t> items32(const Property& p);

}  // namespace tessary::x11
