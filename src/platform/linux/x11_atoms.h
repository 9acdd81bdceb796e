#pragma once
// Atom names both ways, cached, for one connection used by one thread.

#include "platform/linux/xlib.h"

#include <chrono>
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
  // The names not yet cached are asked for in batches, one round trip
  // each, until `budget` has passed; the atoms left then come back empty.
  // An atom the server does not know is not cached: a later one may get its
  // id. The cache stops growing at a bound, as lists come from any program.
  std::vector<std::string> names(const std::vector<Atom>& atoms,
                                 std::chrono::milliseconds budget = std::chrono::seconds(1));

 private:
  void remember(Atom atom, const std::string& name);

  Display* display_;
  std::unordered_map<std::string, Atom> by_name_;
  std::unordered_map<Atom, std::string> by_atom_;
};

}  // namespace tessary::x11
