/*
 * Caches atom names in both directions for one display. intern asks the server only on a miss.
 * names gathers each uncached atom once and asks for them in batches of kBatch. It stores the
 * results until the cache holds kMaxCached entries, and still returns every name it read.
 */
#include "platform/linux/x11_atoms.h"

#include <algorithm>
#include <unordered_set>

#include "platform/linux/x11_errors.h"

namespace tessary::x11 {
namespace {

constexpr std::size_t kBatch = 256;
constexpr std::size_t kMaxCached = 8192;

}  // namespace

Atom AtomCache::intern(const std::string& name) {
  auto it = by_name_.find(name);
  if (it != by_name_.end()) return it->second;
  Atom atom = XInternAtom(display_, name.c_str(), False);
  by_name_.emplace(name, atom);
  by_atom_.emplace(atom, name);
  return atom;
}

void AtomCache::remember(Atom atom, const std::string& name) {
  // Past the bound a name is not stored, but names() still returns it from its own read map.
  if (by_atom_.size() >= kMaxCached) return;
  by_atom_.emplace(atom, name);
  by_name_.emplace(name, atom);
}

std::string AtomCache::name(Atom atom) {
  if (atom == None) return {};
  return names({atom}).front();
}

std::vector<std::string> AtomCache::names(const std::vector<Atom>& atoms, std::chrono::milliseconds budget) {
  const auto end = std::chrono::steady_clock::now() + budget;
  std::vector<Atom> missing;
  std::unordered_set<Atom> seen;
  for (Atom a : atoms) {
    // seen puts each atom into missing only once, however often the list repeats it.
    if (a != None && !by_atom_.count(a) && seen.insert(a).second) missing.push_back(a);
  }
  // Names read here, cached or not.
  std::unordered_map<Atom, std::string> read;
  for (std::size_t from = 0; from < missing.size(); from += kBatch) {
    // The first batch always runs, so a single name() call is answered whatever the budget; the
    // clock is checked only before each later batch.
    if (from > 0 && std::chrono::steady_clock::now() >= end) break;
    const std::size_t n = std::min(kBatch, missing.size() - from);
    std::vector<char*> raw(n, nullptr);
    ErrorTrap trap(display_);
    // A failed atom fails the call as a whole, but Xlib still fills in the
    // names of the others and leaves the failed ones null.
    XGetAtomNames(display_, missing.data() + from, static_cast<int>(n), raw.data());
    for (std::size_t i = 0; i < n; ++i) {
      if (raw[i] == nullptr) continue;
      read.emplace(missing[from + i], raw[i]);
      remember(missing[from + i], raw[i]);
      XFree(raw[i]);
    }
  }
  std::vector<std::string> out;
  out.reserve(atoms.size());
  // None, and atoms that were left unread or are unknown, give an empty string in their place, so
  // out matches atoms one for one.
  for (Atom a : atoms) {
    if (a == None) {
      out.emplace_back();
    } else if (auto it = by_atom_.find(a); it != by_atom_.end()) {
      out.push_back(it->second);
    } else if (auto r = read.find(a); r != read.end()) {
      out.push_back(r->second);
    } else {
      out.emplace_back();
    }
  }
  return out;
}

}  // namespace tessary::x11
