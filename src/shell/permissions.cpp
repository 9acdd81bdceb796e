/*
 * Turns the permission tables into a command table per window label and answers calls against it.
 * The constructor records every manifest operation as a known command, expands each capability's
 * permission identifiers into "plugin:<module>|<op>" names, and files each one under every listed
 * label as a local-only or any-origin grant. Denials are gathered apart and removed from the
 * grants only at the end, so a denial wins whatever order the capabilities come in.
 */
#include "shell/permissions.h"

#include <algorithm>

namespace tessary::shell {
namespace {

std::string dashed(std::string op) {
  std::replace(op.begin(), op.end(), '_', '-');
  return op;
}

std::string command_name(const std::string& module, const std::string& op) {
  return "plugin:" + module + "|" + op;
}

// The commands one permission identifier names; empty for an unknown one.
std::vector<std::string> expand(const std::vector<ModuleManifest>& modules, const std::string& id,
                                bool& deny) {
  deny = false;
  // An identifier without a colon, or naming no manifest, expands to nothing. For
  // "window:allow-start-dragging" the module is "window", and the dashed op "start_dragging"
  // matches, giving "plugin:window|start_dragging".
  auto colon = id.find(':');
  if (colon == std::string::npos) return {};
  auto module = id.substr(0, colon);
  auto rest = id.substr(colon + 1);
  auto m = std::find_if(modules.begin(), modules.end(), [&](const auto& x) { return x.name == module; });
  if (m == modules.end()) return {};
  std::vector<std::string> out;
  if (rest == "default") {
    // Defaults are taken as listed, without checking them against the operations.
    for (const auto& op : m->defaults) out.push_back(command_name(module, op));
    return out;
  }
  for (const auto& op : m->operations) {
    if (rest == "allow-" + dashed(op)) out.push_back(command_name(module, op));
    if (rest == "deny-" + dashed(op)) {
      deny = true;
      out.push_back(command_name(module, op));
    }
  }
  return out;
}

}  // namespace

CommandAcl::CommandAcl(const PermissionTables& tables) {
  for (const auto& m : tables.modules)
    for (const auto& op : m.operations) known_.insert(command_name(m.name, op));

  std::map<std::string, std::set<std::string>> denied;
  for (const auto& cap : tables.capabilities) {
    for (const auto& id : cap.permissions) {
      bool deny = false;
      for (const auto& cmd : expand(tables.modules, id, deny)) {
        for (const auto& label : cap.windows) {
          // A denial is recorded for the label even when no grant for it exists yet.
          if (deny) {
            denied[label].insert(cmd);
            continue;
          }
          auto& g = by_label_[label];
          (cap.local_only ? g.local : g.any).insert(cmd);
        }
      }
    }
  }
  for (const auto& [label, cmds] : denied) {
    auto it = by_label_.find(label);
    if (it == by_label_.end()) continue;
    for (const auto& c : cmds) {
      it->second.local.erase(c);
      it->second.any.erase(c);
    }
  }
}

// known_ has no transparent comparator, so the view is copied into a string for the lookup.
bool CommandAcl::known(std::string_view command) const { return known_.count(std::string(command)) > 0; }

Access CommandAcl::check(std::string_view command, std::string_view label, bool local_page) const {
  if (!known(command)) return Access::kNotFound;
  auto it = by_label_.find(label);
  if (it == by_label_.end()) return Access::kNotAllowed;
  std::string cmd(command);
  // An any-origin grant allows every page; a local one only when local_page is true.
  if (it->second.any.count(cmd)) return Access::kAllowed;
  if (local_page && it->second.local.count(cmd)) return Access::kAllowed;
  return Access::kNotAllowed;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // star keeps the last '*' seen and mark the text position it was last tried from; on a
      // mismatch the star takes one more character and matching resumes after it. For "a*c"
      // against "abc", 'c' first fails on 'b', then matches once the star covers "b".
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tessary::shell
