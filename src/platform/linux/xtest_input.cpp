#include "platform/linux/xtest_input.h"

#include "platform/linux/desktop_connection.h"
#include "platform/linux/keymap.h"
#include "platform/linux/x11_errors.h"

namespace tessary::x11 {

bool XTestInput::is_key_down(platform::VirtualKey key) {
  auto lock = connection_->lock();
  Display* d = connection_->display();
  char keys[32] = {};
  XQueryKeymap(d, keys);
  for (KeySymbol sym : keysyms_for(key)) {
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) return true;
  }
  return false;
}

std::uint32_t XTestInput::send_input(std::span<const platform::KeyInput> events) {
  auto lock = connection_->lock();
  if (!connection_->has_xtest()) return 0;
  Display* d = connection_->display();
  ErrorTrap trap(d);
  std::uint32_t sent = 0;
  for (const platform::KeyInput& e : events) {
    KeyCode code = 0;
    for (KeySymbol sym : keysyms_for(e.key)) {
      code = XKeysymToKeycode(d, sym);
      if (code != 0) break;
    }
    if (code == 0) break;
    if (!XTestFakeKeyEvent(d, code, e.key_up ? False : True, CurrentTime)) break;
    ++sent;
  }
  if (trap.failed()) return 0;
  return sent;
}

}  // namespace tessary::x11
