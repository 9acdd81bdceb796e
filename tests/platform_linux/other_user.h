#pragma once
// A second local account for tests of what one user's processes may do to
// another's: made when missing, which needs root.

#include <sys/types.h>

#include <optional>
#include <string>

namespace tessary::testing {

struct OtherUser {
  std::string name;
  uid_t uid;
  gid_t gid;
};

// The account "tessary-other" (no home, no login shell), made with useradd
// when missing. Empty when it cannot be had or acted as (not root), with the
// reason in `why`.
std::optional<OtherUser> other_local_user(std::string& why);

// In a forked child: becomes `user` for good; false when that failed.
bool become(const OtherUser& user);

}  // namespace tessary::testing
