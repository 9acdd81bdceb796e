#pragma once
// Plain values shared by the platform interfaces. Handles and identifiers keep
// the widths the desktop system gives them, so any backend can map onto them.

#include <cstdint>

namespace tessary::platform {

// A top-level window; 0 means none.
using WindowHandle = std::uint64_t;

// A clipboard format: a standard number, or one handed out by register_format
// (0 means registration failed).
using FormatId = std::uint32_t;

// Standard formats.
inline constexpr FormatId kFormatUnicodeText = 13;  // UTF-16LE units and one 0 unit
inline constexpr FormatId kFormatFileDrop = 15;     // a DROPFILES block
inline constexpr FormatId kFormatDibV5 = 17;        // BITMAPV5HEADER, masks, pixels

// Registered format names.
inline constexpr const char* kFormatNameRtf = "Rich Text Format";
inline constexpr const char* kFormatNameHtml = "HTML Format";
inline constexpr const char* kFormatNamePng = "PNG";
inline constexpr const char* kFormatNameExcludeFromMonitor =
    "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const char* kFormatNameCanIncludeInHistory = "CanIncludeInClipboardHistory";

// Virtual-key codes.
using VirtualKey = std::uint16_t;
inline constexpr VirtualKey kVkShift = 0x10;
inline constexpr VirtualKey kVkControl = 0x11;
inline constexpr VirtualKey kVkMenu = 0x12;  // Alt
inline constexpr VirtualKey kVkV = 0x56;
inline constexpr VirtualKey kVkLWin = 0x5B;
inline constexpr VirtualKey kVkRWin = 0x5C;
inline constexpr VirtualKey kVkLShift = 0xA0;
inline constexpr VirtualKey kVkRShift = 0xA1;
inline constexpr VirtualKey kVkLControl = 0xA2;
inline constexpr VirtualKey kVkRControl = 0xA3;
inline constexpr VirtualKey kVkLMenu = 0xA4;
inline constexpr VirtualKey kVkRMenu = 0xA5;

// One synthesised keyboard event.
struct KeyInput {
  VirtualKey key = 0;
  bool key_up = false;
  bool operator==(const KeyInput&) const = default;
};

}  // namespace tessary::platform
