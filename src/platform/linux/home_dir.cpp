/*
 * Finds the home folder: HOME when it is an absolute path, else the account's entry in the
 * password database, else the root folder.
 */
#include "platform/linux/home_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessary::x11 {

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  // A relative or empty HOME is not trusted and falls through to the lookup.
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

}  // namespace tessary::x11
