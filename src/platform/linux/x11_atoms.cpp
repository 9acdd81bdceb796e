#include "platform/linux/x11_atoms.h"

#include "platform/linux/x11_errors.h"

namespace tessary::x11 {

Atom AtomCache::intern(const std::string& name) {
  auto it = by_name_.find(name);
  if (it != by_name_.end()) return it->second;
  Atom atom = XInternAtom(display_, name.c_str(), False);
  by_name_.emplace(name, atom);
  by_atom_.emplace(atom, name);
  return atom;
}

std::string AtomCache::name(Atom atom) {
  if (atom == None) return {};
  return names({atom}).front();
}

std::vector<std::string> AtomCache::names(const std::vector<Atom>& atoms) {
  std::vector<Atom> missing;
  for (Atom a : atoms) {
    if (a != None && !by_atom_.count(a)) missing.push_back(a);
  }
  if (!missing.empty()) {
    std::vector<char*> raw(missing.size(), nullptr);
    ErrorTrap trap(display_);
    XStatus ok = XGetAtomNames(display_, missing.data(), static_cast<int>(missing.size()), raw.data());
    if (ok == 0) {
      // One bad atom fails the batch; fall back to asking one by one.
      for (char* p : raw) {
        if (p) XFree(p);
      }
      for (Atom a : missing) {
        ErrorTrap one(display_);
        char* p = XGetAtomName(display_, a);
        by_atom_[a] = p ? p : "";
        if (p) {
          by_name_.emplace(p, a);
          XFree(p);
        }
      }
    } else {
      for (size_t i = 0; i < missing.size(); ++i) {
        by_atom_[missing[i]] = raw[i] ? raw[i] : "";
        if (raw[i]) {
          by_name_.emplace(raw[i], missing[i]);
          XFree(raw[i]);
        }
      }
    }
  }
  std::vector<std::string> out;
  out.reserve(atoms.size());
  for (Atom a : atoms) out.push_back(a == None ? std::string() : by_atom_[a]);
  return out;
}

}  // namespace tessary::x11
