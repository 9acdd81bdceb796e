// The real program while a program on the same display owns the clipboard to
// do harm (tests/platform_linux/hostile_owner.cpp): it stays up, within a
// bounded memory, says in its log what it dropped and why, and takes the
// next copy.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scenario.h"

namespace tessary::e2e {
namespace {

class HostileOwner : public Scenario {
 protected:
  void own_hostile(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TESSARY_HOSTILE_OWNER};
    argv.insert(argv.end(), args.begin(), args.end());
    auto owner = session.other_app(argv);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->read_until("owned", 30s)) << "the hostile owner did not take the clipboard";
    others.push_back(std::move(*owner));
  }

  // The program's peak resident memory in MiB; -1 when it is gone.
  long peak_mib() const {
    std::ifstream status("/proc/" + std::to_string(session.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
  }

  void expect_up_and_bounded() {
    EXPECT_TRUE(session.running()) << "the program ended";
    const long peak = peak_mib();
    std::printf("peak resident memory: %ld MiB\n", peak);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1024) << "peak resident memory in MiB";
  }

  // A copy made once, as a user makes it, and taken.
  void copy_once_and_await(const std::string& text) {
    own_with_xclip("UTF8_STRING", text);
    EXPECT_EQ(await_row("SELECT count(*) FROM clips WHERE text = '" + text + "'", "1"), "1")
        << "\"" << text << "\" was not taken";
  }
};

TEST_F(HostileOwner, EndlessTransferIsDroppedAtTheCapAndTheNextCopyTaken) {
  start();
  copy("e2e watcher running");
  own_hostile({"endless-incr"});
  // Whichever comes first: 128 MiB, or 10 s on a machine too busy to take
  // 128 MiB in that time.
  EXPECT_TRUE(eventually(
      [&] {
        return session.log_contains("dropped UTF8_STRING from the clipboard owner: it sent more than 128 MiB") ||
               session.log_contains("dropped UTF8_STRING from the clipboard owner: it took longer than 10 s");
      },
      60s))
      << "no log line naming the format and the reason";
  copy_once_and_await("e2e after the endless owner");
  expect_up_and_bounded();
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE text LIKE 'AAAA%'"), "0");
}

TEST_F(HostileOwner, MoreThanAnnouncedIsDroppedAndTheNextCopyTaken) {
  start();
  copy("e2e watcher running");
  own_hostile({"over-incr", "1000", "1000020"});
  EXPECT_TRUE(eventually(
      [&] {
        return session.log_contains(
            "dropped UTF8_STRING from the clipboard owner: it sent more than the 1000 bytes it announced");
      },
      60s))
      << "no log line naming the format and the reason";
  copy_once_and_await("e2e after the over-long owner");
  expect_up_and_bounded();
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE text LIKE 'AAAA%'"), "0");
}

TEST_F(HostileOwner, CopyThreeSecondsAfterAMillionBogusTargetsIsTaken) {
  start();
  copy("e2e watcher running");
  own_hostile({"bogus-targets", "1000000"});
  std::this_thread::sleep_for(3s);
  copy_once_and_await("e2e after the bogus targets");
  EXPECT_TRUE(session.log_contains("more than 1024 TARGETS"));
  expect_up_and_bounded();
}

}  // namespace
}  // namespace tessary::e2e
