/*
 * Reads window properties into Property with every item packed at its own width, and writes 8- and
 * 32-bit properties back. read_property takes the whole property in one call; append_property adds
 * one bounded piece to a Property, so a caller can gather a large property over several reads,
 * told by Appended how many bytes came and whether more remain.
 */
#include "platform/linux/x11_property.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tessary::x11 {
namespace {

// Grows as a vector grows, but never past `most`: with a limit on what may
// be read, the piece that passes it would otherwise double the buffer just
// before it is dropped.
void make_room(std::vector<std::uint8_t>& bytes, std::size_t added, std::size_t most) {
  const std::size_t need = bytes.size() + added;
  if (need <= bytes.capacity()) return;
  // Example: capacity 1000, need 1200, most 1500 reserves max(1200, min(2000, 1500)) = 1500.
  bytes.reserve(std::max(need, std::min(bytes.capacity() * 2, most)));
}

}  // namespace

std::optional<Property> read_property(Display* display, Window window, Atom property, bool remove) {
  Property p;
  // Only a missing property or a failed read gives -1; an existing empty property gives 0 and is
  // returned.
  if (append_property(display, window, property, remove, p).bytes < 0) return std::nullopt;
  return p;
}

Appended append_property(Display* display, Window window, Atom property, bool remove, Property& p,
                         std::size_t max_bytes) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Lengths are in 32-bit units; everything allowed comes in one reply.
  const long units = static_cast<long>(std::min<std::size_t>(max_bytes / 4 + (max_bytes % 4 != 0), 0x1FFFFFFF));
  int rc = XGetWindowProperty(display, window, property, 0, units, remove ? True : False, AnyPropertyType, &type,
                              &format, &count, &after, &data);
  if (rc != Success || type == None) {
    if (data) XFree(data);
    return {};
  }
  // Only the first piece sets type and format; later appends keep them.
  if (p.type == None) {
    p.type = type;
    p.format = format;
  }
  const std::size_t start = p.bytes.size();
  if (data != nullptr && count > 0) {
    // The cap is the most this read can add: start plus every unit asked for.
    make_room(p.bytes, count * static_cast<std::size_t>(format / 8), start + static_cast<std::size_t>(units) * 4);
    if (format == 8) {
      p.bytes.insert(p.bytes.end(), data, data + count);
    } else if (format == 16) {
      p.bytes.resize(start + count * 2);
      // Xlib hands 16-bit items as shorts and 32-bit items as longs, even where long is 64 bits;
      // each is narrowed to its width.
      const short* s = reinterpret_cast<const short*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        std::uint16_t v = static_cast<std::uint16_t>(s[i]);
        std::memcpy(p.bytes.data() + start + i * 2, &v, 2);
      }
    } else if (format == 32) {
      p.bytes.resize(start + count * 4);
      const long* l = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        std::uint32_t v = static_cast<std::uint32_t>(l[i]);
        std::memcpy(p.bytes.data() + start + i * 4, &v, 4);
      }
    }
  }
  if (data) XFree(data);
  return Appended{static_cast<long>(p.bytes.size() - start), after > 0};
}

void write_property32(Display* display, Window window, Atom property, Atom type,
                      const std::vector<std::uint32_t>& items) {
  std::vector<long> longs(items.begin(), items.end());
  XChangeProperty(display, window, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(longs.data()), static_cast<int>(longs.size()));
}

void write_property8(Display* display, Window window, Atom property, Atom type,
                     const std::uint8_t* data, std::size_t size) {
  // Zero-length writes still pass a valid pointer.
  static const unsigned char empty = 0;
  XChangeProperty(display, window, property, type, 8, PropModeReplace, size ? data : &empty,
                  static_cast<int>(size));
}

std::vector<std::uint32_t> items32(const Property& p) {
  std::vector<std::uint32_t> out;
  if (p.format != 32) return out;
  // Bytes past the last whole item are dropped.
  out.resize(p.bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), p.bytes.data(), out.size() * 4);
  return out;
}

}  // namespace tessary::x11
