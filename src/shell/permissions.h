#pragma once
// Which of the shell's own operations a page may call. Each module lists its
// operations and a default set; for every operation "allow-<op>" and
// "deny-<op>" exist (underscores written as dashes), and a denial wins over
// any grant. Capabilities grant permissions to windows by exact label, and
// only to the application's own pages when `local_only` is set.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::shell {

struct ModuleManifest {
  std::string name;                     // "window"; operations are "plugin:window|<op>"
  std::vector<std::string> operations;  // "close", "start_dragging", ...
  std::vector<std::string> defaults;    // the operations of "<name>:default"
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;      // exact labels
  bool local_only = true;                // only pages under the application scheme
  std::vector<std::string> permissions;  // "window:default", "window:allow-close", "opener:deny-open-url"
};

struct PermissionTables {
  std::vector<ModuleManifest> modules;
  std::vector<Capability> capabilities;
  // Address patterns ("https://*") the link opener accepts.
  std::vector<std::string> opener_urls;
};

enum class Access { kAllowed, kNotAllowed, kNotFound };

class CommandAcl {
 public:
  explicit CommandAcl(const PermissionTables& tables);

  // For a "plugin:<module>|<op>" name. An operation no manifest lists is not
  // found; a known one is allowed only by a grant for this label (and origin).
  Access check(std::string_view command, std::string_view label, bool local_page) const;

  // True when some manifest lists the operation.
  bool known(std::string_view command) const;

 private:
  struct Grants {
    std::set<std::string> local;  // commands granted to local pages only
    std::set<std::string> any;    // commands granted whatever the origin
  };
  std::set<std::string> known_;
  std::map<std::string, Grants, std::less<>> by_label_;
};

// The texts a refused call rejects with.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view why);

// A glob with "*" matching any run of characters; nothing else is special.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tessary::shell
