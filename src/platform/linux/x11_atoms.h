#pragma once
// Atom names both ways, cached, for one connection used by one thread.

#include "platform/linux/xlib.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tessary::x11 {

class AtomCache {
 public:
  explicit AtomCache(Display* display) : display_(display) {}

  Atom intern(const std::string& name);
  // The empty string for None or an atom the server does not know.
  std::string name(Atom atom);
  // One round trip for all the names not yet cached.
  std::vector<std::string> names(const std::vector<Atom>& atoms);

 private:
  Display* display_;
  std::unordered_map<std::string, Atom> by_name_;
  std::unordered_map<Atom, std::string> by_atom_;
};

}  // namespace tessary::x11
