// A clipboard owner that means harm, for the tests of whoever reads the
// clipboard:
//   tessary_hostile_owner endless-incr
//       answers UTF8_STRING by INCR announcing no size (0), in 1 MB pieces,
//       and never sends the end
//   tessary_hostile_owner trickle
//       the same in 1,000-byte pieces, one every 100 ms
//   tessary_hostile_owner over-incr ANNOUNCED SENT
//       answers UTF8_STRING by INCR announcing ANNOUNCED bytes, sends SENT
//       bytes in 1 MB pieces, then the end
//   tessary_hostile_owner bogus-targets COUNT
//       answers TARGETS with COUNT made-up atom ids, UTF8_STRING with a text
//   tessary_hostile_owner invalid-utf8 SIZE
//       answers UTF8_STRING by INCR with SIZE bytes of FF FE C0 80, each byte
//       invalid UTF-8, in 1 MB pieces
//   tessary_hostile_owner hint TEXT [VALUE]
//       offers TEXT as UTF8_STRING and lists x-kde-passwordManagerHint, for
//       which it sends VALUE, or refuses it when there is none
//   tessary_hostile_owner offer TARGET=VALUE|TARGET! ...
//       lists the targets; answers each TARGET=VALUE with VALUE and refuses
//       each TARGET! it listed
//   tessary_hostile_owner manager-flicker COUNT
//       takes CLIPBOARD_MANAGER with a new window and gives it up again,
//       COUNT times (0: until killed), as fast as the server goes; it gives
//       it up by setting the owner None and by destroying the window, in
//       turns, and also takes it from whoever holds it meanwhile. Prints
//       "flickering" after the first round and "flickered" after the last
//   tessary_hostile_owner manager-hold
//       holds CLIPBOARD_MANAGER, as a desktop's settings daemon does, and
//       refuses what is asked of it
// With --primary first, it owns PRIMARY instead of CLIPBOARD.
// Prints "owned" once it holds the selection, "lost" when another owner takes it,
// "asked TARGET" for each request and "piece N" after each piece it writes.
// It keeps feeding transfers that are under way after losing the selection,
// as an attacker would, and runs until it is killed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kPiece = 1000 * 1000;

struct Transfer {
  std::size_t left = 0;  // bytes still to send; endless when `endless`
  bool endless = false;
  std::size_t piece = 0;
  bool ended = false;
  unsigned long pieces = 0;
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }

int usage() {
  std::fputs(
      "usage: tessary_hostile_owner [--primary] endless-incr | trickle | over-incr ANNOUNCED SENT |\n"
      "                             bogus-targets COUNT | invalid-utf8 SIZE | hint TEXT [VALUE] |\n"
      "                             offer TARGET=VALUE|TARGET! ...\n"
      "       tessary_hostile_owner manager-flicker COUNT | manager-hold\n",
      stderr);
  return 2;
}

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

// Refuses whatever is asked of the window's selections, until killed.
[[noreturn]] void refuse_forever(Display* d) {
  while (true) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != SelectionRequest) continue;
    const XSelectionRequestEvent& req = ev.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }
}

int flicker_manager(Display* d, unsigned long count) {
  const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
  const Window root = DefaultRootWindow(d);
  for (unsigned long i = 0; count == 0 || i < count; ++i) {
    const Window w = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    // CurrentTime: wins over whoever took it meanwhile.
    XSetSelectionOwner(d, manager, w, CurrentTime);
    if (i % 2 == 0) XSetSelectionOwner(d, manager, None, CurrentTime);
    XDestroyWindow(d, w);
    // Now and then, so that the requests never pile up here.
    if (i % 256 == 0) XSync(d, True);
    if (i == 0) say("flickering");
  }
  XSync(d, True);
  say("flickered");
  refuse_forever(d);
}

int hold_manager(Display* d) {
  const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, manager, w, CurrentTime);
  if (XGetSelectionOwner(d, manager) != w) {
    std::fputs("could not take CLIPBOARD_MANAGER\n", stderr);
    return 1;
  }
  say("owned");
  refuse_forever(d);
}

}  // namespace

int main(int argc, char** argv) {
  const bool primary = argc > 1 && std::string(argv[1]) == "--primary";
  if (primary) {
    --argc;
    ++argv;
  }
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::size_t announced = 0, sent = 0, bogus = 0;
  unsigned long rounds = 0;
  std::string text;
  std::optional<std::string> hint;
  // Target name -> value; none: refused.
  std::vector<std::pair<std::string, std::optional<std::string>>> offered;
  if (mode == "offer") {
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      const auto eq = arg.find('=');
      if (eq != std::string::npos) offered.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
      else if (!arg.empty() && arg.back() == '!') offered.emplace_back(arg.substr(0, arg.size() - 1), std::nullopt);
      else return usage();
    }
  } else if (mode == "over-incr" && argc == 4) {
    announced = std::strtoull(argv[2], nullptr, 10);
    sent = std::strtoull(argv[3], nullptr, 10);
  } else if (mode == "invalid-utf8" && argc == 3) {
    announced = sent = std::strtoull(argv[2], nullptr, 10);
  } else if (mode == "bogus-targets" && argc == 3) {
    bogus = std::strtoull(argv[2], nullptr, 10);
    text = "hostile owner text";
  } else if (mode == "hint" && (argc == 3 || argc == 4)) {
    text = argv[2];
    if (argc == 4) hint = argv[3];
  } else if (mode == "manager-flicker" && argc == 3) {
    rounds = std::strtoul(argv[2], nullptr, 10);
  } else if ((mode != "endless-incr" && mode != "trickle" && mode != "manager-hold") || argc != 2) {
    return usage();
  }

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs("cannot open the display\n", stderr);
    return 1;
  }
  // A requestor that goes away mid-transfer is no reason to stop.
  XSetErrorHandler(ignore_errors);
  if (mode == "manager-flicker") return flicker_manager(d, rounds);
  if (mode == "manager-hold") return hold_manager(d);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = primary ? XA_PRIMARY : XInternAtom(d, "CLIPBOARD", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  const Atom hint_target = XInternAtom(d, "x-kde-passwordManagerHint", False);

  // A property change on our own window gives a server time to own with.
  XSelectInput(d, window, PropertyChangeMask);
  XChangeProperty(d, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("hostile owner"), 13);
  XEvent ev;
  do XNextEvent(d, &ev);
  while (ev.type != PropertyNotify);
  XSetSelectionOwner(d, clipboard, window, ev.xproperty.time);
  if (XGetSelectionOwner(d, clipboard) != window) {
    std::fputs("could not take the selection\n", stderr);
    return 1;
  }
  std::puts("owned");
  std::fflush(stdout);

  std::vector<unsigned char> piece(kPiece, 'A');
  if (mode == "invalid-utf8") {
    for (std::size_t i = 0; i < kPiece; ++i) piece[i] = "\xFF\xFE\xC0\x80"[i % 4];
  }
  std::vector<long> bogus_list;
  // Ids far above any the server has handed out.
  for (std::size_t i = 0; i < bogus; ++i) bogus_list.push_back(static_cast<long>(0x1F000000 + i));
  std::map<std::pair<Window, Atom>, Transfer> transfers;

  auto write_piece = [&](Window requestor, Atom property, Transfer& t) {
    if (mode == "trickle") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t n = t.endless ? t.piece : std::min(t.left, t.piece);
    XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace, piece.data(), static_cast<int>(n));
    if (!t.endless) t.left -= n;
    if (n == 0) t.ended = true;
    ++t.pieces;
    XFlush(d);
    std::printf("piece %lu\n", t.pieces);
    std::fflush(stdout);
  };

  while (true) {
    XNextEvent(d, &ev);
    if (ev.type == SelectionClear) {
      std::puts("lost");
      std::fflush(stdout);
      continue;
    }
    if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
      auto it = transfers.find({ev.xproperty.window, ev.xproperty.atom});
      if (it == transfers.end()) continue;
      if (it->second.ended) {
        transfers.erase(it);
        continue;
      }
      write_piece(it->first.first, it->first.second, it->second);
      continue;
    }
    if (ev.type != SelectionRequest) continue;
    const XSelectionRequestEvent& req = ev.xselectionrequest;
    if (char* name = XGetAtomName(d, req.target)) {
      std::printf("asked %s\n", name);
      std::fflush(stdout);
      XFree(name);
    }
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = req.property == None ? req.target : req.property;

    const auto listed = std::find_if(offered.begin(), offered.end(), [&](const auto& o) {
      return XInternAtom(d, o.first.c_str(), False) == req.target;
    });
    if (req.target == targets) {
      std::vector<long> list = {static_cast<long>(targets), static_cast<long>(utf8)};
      if (bogus > 0) list = bogus_list;
      if (mode == "hint") list.push_back(static_cast<long>(hint_target));
      if (mode == "offer") {
        list = {static_cast<long>(targets)};
        for (const auto& o : offered) list.push_back(static_cast<long>(XInternAtom(d, o.first.c_str(), False)));
      }
      XChangeProperty(d, req.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    } else if (mode == "offer") {
      if (listed != offered.end() && listed->second) {
        XChangeProperty(d, req.requestor, reply.property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(listed->second->data()),
                        static_cast<int>(listed->second->size()));
      } else {
        reply.property = None;
      }
    } else if (req.target == utf8 && !text.empty()) {
      XChangeProperty(d, req.requestor, reply.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    } else if (req.target == hint_target && hint) {
      XChangeProperty(d, req.requestor, reply.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hint->data()), static_cast<int>(hint->size()));
    } else if (req.target == utf8) {
      long size = static_cast<long>(announced);
      XSelectInput(d, req.requestor, PropertyChangeMask);
      XChangeProperty(d, req.requestor, reply.property, incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      Transfer t;
      t.endless = mode != "over-incr" && mode != "invalid-utf8";
      t.piece = mode == "trickle" ? 1000 : kPiece;
      t.left = sent;
      transfers[{req.requestor, reply.property}] = t;
    } else {
      reply.property = None;
    }
    XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }
}
