// The real program while a program on the same display owns the clipboard to
// do harm (tests/platform_linux/hostile_owner.cpp): it stays up, within a
// bounded memory, says in its log what it dropped and why, and takes the
// next copy.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

  // The program's log file, not its standard error.
  std::string log_file() const { return session.log_text(); }

  // Whether the program holds CLIPBOARD_MANAGER (its selection window is
  // named "tessary clipboard").
  static bool program_keeps_clipboards() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    const Window owner = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD_MANAGER", False));
    char* name = nullptr;
    const bool ours = owner != None && XFetchName(d, owner, &name) && name != nullptr &&
                      std::string(name) == "tessary clipboard";
    if (name != nullptr) XFree(name);
    XCloseDisplay(d);
    return ours;
  }

  // Seconds until the program holds CLIPBOARD_MANAGER; negative when it
  // does not within a generous deadline.
  static double seconds_until_held() {
    const auto start = std::chrono::steady_clock::now();
    if (!eventually(program_keeps_clipboards, 60s)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  // Gone: the watcher saw its going, which a copy put back would have
  // replaced, and nothing of it is served.
  ASSERT_TRUE(eventually(
      [&] { return session.log_contains("its copy is not served again: a password manager marked it"); }, 30s))
      << "the owner's going was not seen";
  EXPECT_EQ(testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}), std::nullopt)
      << "the hinted copy was served once its owner quit";
  copy_once_and_await("e2e after the hinted copy");
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE instr(text, 'hinted-secret') > 0"), "0");
}

INSTANTIATE_TEST_SUITE_P(Hints, HintedCopy,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"public"}),
                         [](const auto& info) { return info.param.empty() ? "Refused" : "Other"; });

TEST_F(HostileOwner, CopyAfterAMillionBogusTargetsIsTaken) {
  start();
  copy("e2e watcher running");
  own_hostile({"bogus-targets", "1000000"});
  // Once the watcher has read the list.
  ASSERT_TRUE(eventually([&] { return session.log_contains("more than 1024 TARGETS"); }, 60s));
  copy_once_and_await("e2e after the bogus targets");
  expect_up_and_bounded();
}

// A desktop's settings daemon that keeps the clipboard already holds
// CLIPBOARD_MANAGER when the program starts, before its log file is known:
// the log names that program all the same, and the program takes the role
// once the daemon goes.
TEST_F(HostileOwner, ASettingsDaemonHoldingTheRoleIsNamedInTheLog) {
  ASSERT_NO_FATAL_FAILURE(own_hostile({"manager-hold"}));
  start();
  const std::string said = "keeps the clipboard of programs that quit (CLIPBOARD_MANAGER)";
  ASSERT_TRUE(eventually([&] { return log_file().find(said) != std::string::npos; }, 30s))
      << "tessary.log does not say who keeps the clipboard:\n" << log_file();
  std::istringstream log(log_file());
  for (std::string line; std::getline(log, line);) {
    if (line.find(said) != std::string::npos) {
      EXPECT_NE(line.find("tessary_hostile (window 0x"), std::string::npos) << "the program is not named: " << line;
    }
  }
  EXPECT_FALSE(program_keeps_clipboards());

  others.back().kill_now();
  const double held = seconds_until_held();
  std::printf("the program held CLIPBOARD_MANAGER %.3f s after the daemon went\n", held);
  EXPECT_GE(held, 0) << "the program did not take CLIPBOARD_MANAGER";
}

// Another program taking and dropping CLIPBOARD_MANAGER 20,000 times: the
// program holds it again once it is free, and its log grows by a few lines,
// not a line per take.
TEST_F(HostileOwner, TwentyThousandTakesOfTheManagerRoleAddLittleToTheLog) {
  start();
  copy("e2e watcher running");
  ASSERT_GE(seconds_until_held(), 0) << "the program does not hold CLIPBOARD_MANAGER";
  const std::size_t before = log_file().size();
  auto flicker = session.other_app({TESSARY_HOSTILE_OWNER, "manager-flicker", "20000"});
  ASSERT_TRUE(flicker);
  ASSERT_TRUE(flicker->read_until("flickered", 240s)) << "the takes did not end";
  const double held = seconds_until_held();
  std::printf("the program held CLIPBOARD_MANAGER %.3f s after the last take\n", held);
  EXPECT_GE(held, 0) << "the program did not take CLIPBOARD_MANAGER back";
  // Once it holds the role again, the takes it still reads change nothing.
  // A copy's change reaches the program after every take: once the copy is
  // taken, each take has been read.
  copy_once_and_await("e2e after the takes");
  const std::size_t grown = log_file().size() - before;
  std::printf("the log grew by %zu bytes over 20000 takes\n", grown);
  EXPECT_LE(grown, 20u * 1024);
  expect_up_and_bounded();
}

// A GTK application that copies and quits at once, after another program
// took CLIPBOARD_MANAGER and gave it up twice in a row: its copy is kept,
// each time.
TEST_F(HostileOwner, AGtkCopyIsKeptAfterTheManagerRoleWasTakenAndDropped) {
  start();
  copy("e2e watcher running");
  for (int round = 0; round < 3; ++round) {
    auto flicker = session.other_app({TESSARY_HOSTILE_OWNER, "manager-flicker", "2"});
    ASSERT_TRUE(flicker);
    ASSERT_TRUE(flicker->read_until("flickered", 60s));
    ASSERT_GE(seconds_until_held(), 0) << "the program did not take CLIPBOARD_MANAGER back";
    const std::string text = "e2e kept after the takes " + std::to_string(round);
    auto gtk = session.other_app({"/usr/bin/python3", std::string(TESSARY_E2E_CLIENT_DIR) + "/gtk_copy.py", text});
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(gtk->read_until("owned", 30s));
    ASSERT_EQ(::kill(gtk->pid(), SIGTERM), 0);
    ASSERT_TRUE(gtk->read_until("quit", 30s)) << "the application did not quit";
    ASSERT_TRUE(gtk->wait(30s));
    EXPECT_EQ(testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}), text)
        << "round " << round;
  }
}

}  // namespace
}  // namespace tessary::e2e
