/*
 * Maps a Windows virtual key to the X keysyms that can produce it. Letters, digits and F1-F12 are
 * found by offset from the first keysym of their run, the other keys case by case, and any key not
 * listed gets an empty list. For a key that stands for either side, the first keysym in the list
 * is the one to type.
 */
#include "platform/linux/keymap.h"

#include "platform/linux/xlib.h"

namespace tessary::x11 {

std::vector<KeySymbol> keysyms_for(platform::VirtualKey key) {
  // Letter virtual keys are the uppercase codes but map to the lowercase keysyms. For example, 'C'
  // gives XK_a + 2, which is XK_c.
  if (key >= 'A' && key <= 'Z') return {static_cast<KeySymbol>(XK_a + (key - 'A'))};
  if (key >= '0' && key <= '9') return {static_cast<KeySymbol>(XK_0 + (key - '0'))};
  // F1 is 0x70 here, and the X function keysyms run in order, so 0x75 gives XK_F1 + 5, which is
  // XK_F6.
  if (key >= 0x70 && key <= 0x7B) return {static_cast<KeySymbol>(XK_F1 + (key - 0x70))};  // F1-F12
  switch (key) {
    case platform::kVkShift:
      return {XK_Shift_L, XK_Shift_R};
    case platform::kVkControl:
      return {XK_Control_L, XK_Control_R};
    case platform::kVkMenu:
      // Either Alt keysym or XK_Meta_L matches, and XK_Alt_L stays first as the one typed.
      return {XK_Alt_L, XK_Alt_R, XK_Meta_L};
    case platform::kVkLShift:
      return {XK_Shift_L};
    case platform::kVkRShift:
      return {XK_Shift_R};
    case platform::kVkLControl:
      return {XK_Control_L};
    case platform::kVkRControl:
      return {XK_Control_R};
    case platform::kVkLMenu:
      return {XK_Alt_L, XK_Meta_L};
    case platform::kVkRMenu:
      // Many layouts put AltGr on the right Alt key.
      return {XK_Alt_R, XK_ISO_Level3_Shift};
    case platform::kVkLWin:
      return {XK_Super_L};
    case platform::kVkRWin:
      return {XK_Super_R};
    case 0x08:
      return {XK_BackSpace};
    case 0x09:
      return {XK_Tab};
    case 0x0D:
      return {XK_Return};
    case 0x1B:
      return {XK_Escape};
    case 0x20:
      return {XK_space};
    case 0x21:
      return {XK_Page_Up};
    case 0x22:
      return {XK_Page_Down};
    case 0x23:
      return {XK_End};
    case 0x24:
      return {XK_Home};
    case 0x25:
      return {XK_Left};
    case 0x26:
      return {XK_Up};
    case 0x27:
      return {XK_Right};
    case 0x28:
      return {XK_Down};
    case 0x2D:
      return {XK_Insert};
    case 0x2E:
      return {XK_Delete};
    // Callers must treat an empty list as a key they cannot send or match.
    default:
      return {};
  }
}

}  // namespace tessary::x11
