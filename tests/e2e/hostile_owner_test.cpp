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
  // The owner is the last of `others` when it returns.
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

// A copy made while an owner trickles out its text is taken as soon as the
// watcher looks, not when the transfer deadline ends the old read: the
// deadline's line is not in the log yet when the copy is stored, and the
// trickle was cut off a few of its pieces after the copy.
TEST_F(HostileOwner, CopyDuringASlowTransferIsTakenWithoutWaitingForIt) {
  start();
  copy("e2e watcher running");
  ASSERT_NO_FATAL_FAILURE(own_hostile({"trickle"}));
  const std::size_t trickle = others.size() - 1;
  // Half a second of pieces: the watcher's read is under way.
  ASSERT_TRUE(others[trickle].read_until("piece 5", 30s)) << "the watcher did not read the trickling owner";
  own_with_xclip("UTF8_STRING", "e2e during the trickle");
  EXPECT_EQ(await_row("SELECT count(*) FROM clips WHERE text = 'e2e during the trickle'", "1"), "1");
  EXPECT_FALSE(session.log_contains("it took longer than")) << "the copy waited for the old read's deadline";
  // A tenth of a second a piece; the deadline would have let 100 through.
  const std::string rest = others[trickle].read_output(1s);
  const std::size_t last = rest.rfind("piece ");
  const int pieces = last == std::string::npos ? 5 : std::stoi(rest.substr(last + 6));
  EXPECT_LT(pieces, 40) << "the trickling owner kept sending after the copy";
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE text LIKE 'AAAA%'"), "0");
}

// 100 MiB of bytes that are each invalid UTF-8 would be 300 MiB of U+FFFD:
// dropped with the line the other bounds write, and the next copy taken.
TEST_F(HostileOwner, TextPastTheBoundOnceConvertedIsDroppedAndTheNextCopyTaken) {
  start();
  copy("e2e watcher running");
  own_hostile({"invalid-utf8", std::to_string(100 << 20)});
  EXPECT_TRUE(eventually(
      [&] {
        return session.log_contains("dropped UTF8_STRING from the clipboard owner: as text it passes 128 MiB");
      },
      60s))
      << "no log line naming the format and the reason";
  copy_once_and_await("e2e after the invalid text");
  expect_up_and_bounded();
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE length(text) > 1000"), "0");
}

// A password manager's copy whose hint is refused or holds something else is
// still its copy: never read, so never stored nor served once it quits.
class HintedCopy : public HostileOwner, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(HintedCopy, IsNeverTaken) {
  start();
  copy("e2e watcher running");
  std::vector<std::string> args = {"hint", "e2e-hinted-secret"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  ASSERT_NO_FATAL_FAILURE(own_hostile(args));
  testing::ChildProcess& owner = others.back();
  ASSERT_TRUE(owner.read_until("asked TARGETS", 30s)) << "the watcher never looked";
  // Five looks of the watcher; its text would be asked for at once.
  EXPECT_FALSE(owner.read_until("asked UTF8_STRING", 2s)) << "the hinted copy was read";
  owner.kill_now();
  // Gone: nothing of it is served.
  for (int look = 0; look < 10; ++look) {
    ASSERT_EQ(testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}), std::nullopt)
        << "the hinted copy was served once its owner quit";
    std::this_thread::sleep_for(200ms);
  }
  copy_once_and_await("e2e after the hinted copy");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE instr(text, 'hinted-secret') > 0"), "0");
}

INSTANTIATE_TEST_SUITE_P(Hints, HintedCopy,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"public"}),
                         [](const auto& info) { return info.param.empty() ? "Refused" : "Other"; });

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
