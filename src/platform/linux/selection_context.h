#pragma once
// What the reader and the owner share on the engine thread.

#include <chrono>

#include "platform/linux/selection_engine.h"
#include "platform/linux/x11_atoms.h"
#include "platform/linux/xlib.h"

namespace tessary::x11 {

class RenderWorker;
class TransferSlots;

using SteadyClock = std::chrono::steady_clock;

struct SelectionContext {
  Display* display = nullptr;
  Window window = None;  // ours: requestor of conversions, owner of the selection
  AtomCache* atoms = nullptr;
  EngineTimeouts timeouts;
  EngineReport report;  // may be empty
  RenderWorker* renders = nullptr;  // makes rendered data off the engine thread
  TransferSlots* slots = nullptr;   // the caps on transfers of what we offer
  Atom clipboard = None;
  Atom primary = None;
  Atom targets = None;
  Atom timestamp = None;
  Atom incr = None;
  Atom multiple = None;
  Atom manager = None;  // CLIPBOARD_MANAGER
  Atom save_targets = None;
  Atom atom_type = XA_ATOM;
  Atom integer = XA_INTEGER;
  // Largest property written in one piece; larger data goes by INCR.
  std::size_t chunk = 256 * 1024;
};

}  // namespace tessary::x11
