#pragma once
// Starting the program at sign-in: an XDG autostart entry named after the
// application identifier in $XDG_CONFIG_HOME/autostart.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tessary::shell {

class LoginItem {
 public:
  // `exec` is the program's path; `extra_args` follow it on the command line.
  LoginItem(std::filesystem::path entry, std::string name, std::filesystem::path exec,
            std::vector<std::string> extra_args);

  // The entry for this identifier in the user's autostart folder.
  static std::filesystem::path default_entry(const std::string& identifier);

  Result<bool> is_enabled() const;
  Status enable() const;
  Status disable() const;

  const std::filesystem::path& entry() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::string name_;
  std::filesystem::path exec_;
  std::vector<std::string> extra_args_;
};

// Quotes one argument for the Exec key of a desktop entry.
std::string desktop_exec_quote(const std::string& arg);

}  // namespace tessary::shell
