#pragma once
// Plain records the shell hands to the program and takes from it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessary::shell {

struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct LogicalSize {
  double width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Rect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

struct Monitor {
  std::string name;
  Rect bounds;     // physical pixels
  Rect work_area;  // physical pixels, without panels and docks
  double scale = 1.0;
};

enum class WindowEventKind { kFocusGained, kFocusLost, kMoved, kResized, kCloseRequested, kDestroyed };

struct WindowEvent {
  WindowEventKind kind;
  PhysicalPosition position;  // kMoved: the new outer position
  PhysicalSize size;          // kResized: the new inner size
};

// A request to a custom URI scheme.
struct SchemeRequest {
  std::string uri;
  std::string path;  // without query or fragment, percent-encoding kept
  std::string method;
  std::string window_label;
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

enum class ShortcutState { kPressed, kReleased };

}  // namespace tessary::shell
