/*
 * Finds or makes the local account named by `kName`, and lets a forked child switch to it for
 * good. `other_local_user` refuses unless running as root. It looks the account up, runs useradd
 * only when the account is missing, and looks again, so another process creating it first still
 * yields it.
 */
#include "other_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "child_process.h"

namespace tessary::testing {
namespace {

constexpr const char* kName = "tessary-other";

std::optional<OtherUser> look_up() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A nonzero return and a clean "no such user" (0 with `found` null) both give `nullopt`.
  if (::getpwnam_r(kName, &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  return OtherUser{kName, found->pw_uid, found->pw_gid};
}

}  // namespace

std::optional<OtherUser> other_local_user(std::string& why) {
  if (::geteuid() != 0) {
    why = std::string("needs root to create and act as the second local user ") + kName;
    return std::nullopt;
  }
  if (auto user = look_up()) return user;
  if (!run_output({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kName})) {
    // Another test process may have made it meanwhile.
    if (auto user = look_up()) return user;
    why = std::string("useradd could not create ") + kName;
    return std::nullopt;
  }
  auto user = look_up();
  if (!user) why = std::string("useradd ran but there is no ") + kName;
  return user;
}

bool become(const OtherUser& user) {
  // Supplementary groups are dropped and the gid is set before the uid, because once the uid
  // leaves root `setresgid` would be refused. The final `geteuid` check confirms that the switch
  // took.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
         ::setresuid(user.uid, user.uid, user.uid) == 0 && ::geteuid() == user.uid;
}

}  // namespace tessary::testing
