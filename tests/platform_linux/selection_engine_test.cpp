#include "platform/linux/selection_engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

#include "platform/linux/primary_keeper.h"
#include "platform/linux/selection_watch.h"
#include "platform/linux/x11_atoms.h"
#include "platform/linux/xlib.h"
#include "paste_window.h"
#include "prerequisite.h"
#include "x11_test_support.h"

namespace tessary::x11 {
namespace {

using namespace std::chrono_literals;
using tessary::testing::eventually;
using tessary::testing::noise;
using tessary::testing::xclip_copy;
using tessary::testing::xclip_paste;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

Offer offer_of(const std::string& target, const std::string& data) {
  return Offer{{target, OfferedData{"", std::make_shared<const OfferBuffer>(data.begin(), data.end()), {}}}};
}

class SelectionEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    start_engine(EngineTimeouts{500ms, 3s});
  }
  // The engine reports from its own thread: it goes before what it reports to.
  void TearDown() override { engine.reset(); }

  void start_engine(EngineTimeouts timeouts) {
    engine.reset();
    auto e = SelectionEngine::start(nullptr, timeouts, [this](const std::string& line) {
      std::lock_guard lock(reports_mu);
      reports.push_back(line);
    });
    ASSERT_TRUE(e) << e.error();
    engine = std::move(*e);
  }

  // Returns once the engine has run its ticks past `deadline`: a job runs
  // at the start of a pass, so of two in a row the second runs after the
  // ticks of the pass the first ran in.
  void engine_ticked_after(std::chrono::steady_clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(engine->targets());
  }

  // The lines reported so far, joined.
  std::string reported() {
    std::lock_guard lock(reports_mu);
    std::string all;
    for (const auto& line : reports) all += line + "\n";
    return all;
  }

  // The hostile owner (tests/platform_linux/hostile_owner.cpp) takes the
  // clipboard.
  void own_hostile(const std::vector<std::string>& args) {
    auto before = engine->change_count();
    std::vector<std::string> argv = {TESSARY_HOSTILE_OWNER};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = tessary::testing::ChildProcess::start(argv);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->read_until("owned", 10s)) << "the hostile owner did not take the clipboard";
    children.push_back(std::move(*child));
    ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  }

  // Starts xclip as the owner and waits until the change is seen.
  void copy_elsewhere(const std::string& target, const std::string& data) {
    auto before = engine->change_count();
    auto child = xclip_copy(target, data);
    ASSERT_TRUE(child);
    children.push_back(std::move(*child));
    ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  }

  std::unique_ptr<SelectionEngine> engine;
  std::vector<tessary::testing::ChildProcess> children;
  std::mutex reports_mu;
  std::vector<std::string> reports;
};

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// The engine's own peak memory, in MiB.
long peak_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

struct ReadCase {
  const char* target;
  std::size_t size;  // above ~1 MiB xclip sends by INCR
};

class ReadsOtherOwner : public SelectionEngineTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadsOtherOwner, TargetsAndDataArriveWhole) {
  const std::string data = noise(GetParam().size);
  copy_elsewhere(GetParam().target, data);

  auto targets = engine->targets();
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_NE(std::find(targets->begin(), targets->end(), GetParam().target), targets->end());

  auto got = engine->convert(GetParam().target);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size(), data.size());
  EXPECT_TRUE(*got == bytes_of(data));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadsOtherOwner,
                         ::testing::Values(ReadCase{"text/html", 37}, ReadCase{"image/png", 3 * 1024 * 1024 + 5}),
                         [](const auto& info) { return "bytes" + std::to_string(info.param.size); });

class ServesOwnData : public SelectionEngineTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ServesOwnData, XclipReadsItBackByteForByte) {
  const std::string data = noise(GetParam(), 11);
  ASSERT_TRUE(engine->own(offer_of("application/x-tessary-test", data)));
  auto got = xclip_paste("application/x-tessary-test");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), data.size());
  EXPECT_TRUE(*got == data);
}

// Below, just above and far above one INCR chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, ServesOwnData, ::testing::Values(1, 256 * 1024 + 1, 4 * 1024 * 1024),
                         [](const auto& info) { return "bytes" + std::to_string(info.param); });

TEST_F(SelectionEngineTest, OwnReadsShortCutToOurOffer) {
  ASSERT_TRUE(engine->own(offer_of("text/rtf", "{\\rtf1 hi}")));
  auto targets = engine->targets();
  ASSERT_TRUE(targets);
  EXPECT_NE(std::find(targets->begin(), targets->end(), "text/rtf"), targets->end());
  auto got = engine->convert("text/rtf");
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(got->begin(), got->end()), "{\\rtf1 hi}");
}

TEST_F(SelectionEngineTest, CountsEveryOwnerChangeOursIncluded) {
  auto start = engine->change_count();
  copy_elsewhere("UTF8_STRING", "one");
  auto after_other = engine->change_count();
  EXPECT_GT(after_other, start);

  ASSERT_TRUE(engine->own(offer_of("UTF8_STRING", "two")));
  // Counted before own() returned: no waiting here.
  EXPECT_GT(engine->change_count(), after_other);
  EXPECT_TRUE(engine->owned());
  // xclip saw its ownership go and ended.
  EXPECT_TRUE(children.back().wait(5s));

  auto after_ours = engine->change_count();
  copy_elsewhere("UTF8_STRING", "three");
  EXPECT_GT(engine->change_count(), after_ours);
  EXPECT_TRUE(eventually([&] { return !engine->owned(); }));
  auto got = engine->convert("UTF8_STRING");
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(got->begin(), got->end()), "three");
}

TEST_F(SelectionEngineTest, OwnerThatExitsLeavesNothing) {
  copy_elsewhere("UTF8_STRING", "gone soon");
  auto before = engine->change_count();
  children.back().kill_now();
  ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  auto targets = engine->targets();
  ASSERT_TRUE(targets);
  EXPECT_TRUE(targets->empty());
  EXPECT_FALSE(engine->convert("UTF8_STRING"));
}

// A requestor that starts an INCR transfer, takes the first chunk and then
// either stalls or vanishes.
class BadRequestor {
 public:
  BadRequestor() {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    property_ = XInternAtom(display_, "BAD_REQUESTOR", False);
  }
  ~BadRequestor() { vanish(); }

  // True once the first chunk has arrived.
  bool take_first_chunk(const std::string& target) {
    Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    Atom incr = XInternAtom(display_, "INCR", False);
    XConvertSelection(display_, clipboard, XInternAtom(display_, target.c_str(), False), property_, window_,
                      CurrentTime);
    XEvent ev;
    if (!next_event(ev, SelectionNotify) || ev.xselection.property != property_) return false;
    if (read(true) != incr) return false;
    while (next_event(ev, PropertyNotify)) {
      if (ev.xproperty.state == PropertyNewValue && ev.xproperty.atom == property_) {
        return read(false) != None;  // left in place: the owner waits for its deletion
      }
    }
    return false;
  }

  void vanish() {
    if (display_ == nullptr) return;
    XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  bool next_event(XEvent& ev, int type) {
    auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      while (XPending(display_)) {
        XNextEvent(display_, &ev);
        if (ev.type == type) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  Atom read(bool remove) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property_, 0, 0x1FFFFFFF, remove ? True : False, AnyPropertyType,
                       &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return type;
  }

  Display* display_ = nullptr;
  Window window_ = None;
  Atom property_ = None;
};

TEST_F(SelectionEngineTest, StalledRequestorBlocksNobodyAndIsDropped) {
  const std::string data = noise(4 * 1024 * 1024, 3);
  ASSERT_TRUE(engine->own(offer_of("application/x-tessary-test", data)));
  BadRequestor stalled;
  ASSERT_TRUE(stalled.take_first_chunk("application/x-tessary-test"));
  EXPECT_EQ(engine->transfers_in_flight(), 1u);

  auto got = xclip_paste("application/x-tessary-test");
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == data);
  EXPECT_TRUE(eventually([&] { return engine->transfers_in_flight() == 0; }));
}

TEST_F(SelectionEngineTest, VanishedRequestorIsDropped) {
  const std::string data = noise(2 * 1024 * 1024, 5);
  ASSERT_TRUE(engine->own(offer_of("application/x-tessary-test", data)));
  {
    BadRequestor gone;
    ASSERT_TRUE(gone.take_first_chunk("application/x-tessary-test"));
    gone.vanish();
  }
  EXPECT_TRUE(eventually([&] { return engine->transfers_in_flight() == 0; }));
  auto got = xclip_paste("application/x-tessary-test");
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == data);
}

// Any program on the display can own the clipboard; what it sends is read
// within bounds, the reason for a drop is reported once, and the next owner
// is read as usual.
TEST_F(SelectionEngineTest, EndlessTransferStopsAtTheSizeCap) {
  // A deadline far off, so that the size is what ends it even on a slow
  // machine.
  start_engine(EngineTimeouts{2s, 60s});
  own_hostile({"endless-incr"});
  auto got = engine->convert("UTF8_STRING");
  EXPECT_FALSE(got);
  EXPECT_NE(reported().find("dropped UTF8_STRING from the clipboard owner: it sent more than 128 MiB"),
            std::string::npos)
      << reported();
#if !defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's shadow of what was read counts in the peak.
  EXPECT_LT(peak_mib(), 1024);
#endif
  // Given up on until the clipboard changes hands: not asked again.
  const std::string before = reported();
  EXPECT_FALSE(engine->convert("UTF8_STRING"));
  EXPECT_EQ(reported(), before);

  copy_elsewhere("UTF8_STRING", "after the endless owner");
  auto next = engine->convert("UTF8_STRING");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(text_of(*next), "after the endless owner");
}

TEST_F(SelectionEngineTest, PiecesDoNotPutOffTheTransferDeadline) {
  // A piece every 100 ms: never silent for the 500 ms the engine allows.
  own_hostile({"trickle"});
  EXPECT_FALSE(engine->convert("UTF8_STRING"));
  EXPECT_NE(reported().find("dropped UTF8_STRING from the clipboard owner: it took longer than 3 s"),
            std::string::npos)
      << reported();
  copy_elsewhere("UTF8_STRING", "after the slow owner");
  auto next = engine->convert("UTF8_STRING");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(text_of(*next), "after the slow owner");
}

// A read is of the owner it was asked of. When the clipboard changes hands,
// the read under way ends at once (not at a deadline), the one queued behind
// it fails with it, and a read tied to the old owner's change never reaches
// the new owner; none of it is worth a line in the log.
TEST_F(SelectionEngineTest, ChangeOfOwnerEndsTheOldOwnersReads) {
  // Deadlines far off: only the change can end the read.
  start_engine(EngineTimeouts{30s, 60s});
  own_hostile({"trickle"});
  tessary::testing::ChildProcess& trickle = children.back();
  const std::uint64_t old_change = engine->change_count();
  auto under_way = std::async(std::launch::async, [&] { return engine->convert("UTF8_STRING"); });
  ASSERT_TRUE(trickle.read_until("piece 3", 10s)) << "the read did not start";
  auto queued = std::async(std::launch::async, [&] { return engine->targets(); });
  // Three more pieces: the queued read has long been handed to the engine.
  ASSERT_TRUE(trickle.read_until("piece 6", 10s));

  copy_elsewhere("UTF8_STRING", "taken over");
  ASSERT_EQ(under_way.wait_for(20s), std::future_status::ready) << "the read went on after the change";
  auto cut = under_way.get();
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().find("changed hands"), std::string::npos) << cut.error();
  auto behind = queued.get();
  ASSERT_FALSE(behind) << "the queued read reached the new owner";
  EXPECT_NE(behind.error().find("changed hands"), std::string::npos) << behind.error();

  EXPECT_FALSE(engine->convert("UTF8_STRING", old_change));
  EXPECT_FALSE(engine->targets(old_change));
  EXPECT_EQ(reported(), "");

  auto next = engine->convert("UTF8_STRING", engine->change_count());
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(text_of(*next), "taken over");
}

struct AnnounceCase {
  const char* name;
  std::size_t announced, sent;
  const char* dropped;  // why; nullptr when it is taken
};

void PrintTo(const AnnounceCase& c, std::ostream* os) { *os << c.name; }

class AnnouncedSize : public SelectionEngineTest, public ::testing::WithParamInterface<AnnounceCase> {};

TEST_P(AnnouncedSize, MoreThanAnnouncedPastTheMarginIsDropped) {
  const auto& c = GetParam();
  own_hostile({"over-incr", std::to_string(c.announced), std::to_string(c.sent)});
  auto got = engine->convert("UTF8_STRING");
  if (c.dropped == nullptr) {
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size(), c.sent);
    EXPECT_EQ(reported(), "");
  } else {
    EXPECT_FALSE(got);
    EXPECT_NE(reported().find(std::string("dropped UTF8_STRING from the clipboard owner: ") + c.dropped),
              std::string::npos)
        << reported();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncedSize,
    ::testing::Values(AnnounceCase{"Exact", 3000000, 3000000, nullptr},
                      // The announced size is a lower bound: a little more is taken.
                      AnnounceCase{"WithinTheMargin", 1000, 1000 + 60000, nullptr},
                      AnnounceCase{"MillionMoreThanAnnounced", 1000, 1000020,
                                   "it sent more than the 1000 bytes it announced"},
                      AnnounceCase{"AnnouncedPastTheCap", std::size_t(200) << 20, 10,
                                   "it announced 209715200 bytes, more than 128 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionEngineTest, MillionBogusTargetsAreCutAndCostNoTime) {
  // Writing a 4 MB list takes the owner a while on a busy machine: the
  // program's own timeouts. Under ThreadSanitizer the owner is instrumented
  // too and slower still; the time is not measured there.
  EngineTimeouts timeouts;
#if defined(__SANITIZE_THREAD__)
  timeouts.peer = 20s;
#endif
  start_engine(timeouts);
  own_hostile({"bogus-targets", "1000000"});
  const auto start = std::chrono::steady_clock::now();
  auto targets = engine->targets();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_TRUE(targets->empty());
#if !defined(__SANITIZE_THREAD__)
  // Round trips for the names are bounded to a second; the rest is slack.
  EXPECT_LT(took, 3s);
#else
  (void)took;
#endif
  EXPECT_NE(reported().find("more than 1024 TARGETS"), std::string::npos) << reported();

  copy_elsewhere("UTF8_STRING", "after the bogus list");
  targets = engine->targets();
  ASSERT_TRUE(targets) << targets.error();
  EXPECT_NE(std::find(targets->begin(), targets->end(), "UTF8_STRING"), targets->end());
}

// PRIMARY, lent to a paste (xterm pastes it) and given back.
class PrimaryLend : public SelectionEngineTest {
 protected:
  // What a middle click pastes; nullopt when it is refused or nobody holds PRIMARY.
  static std::optional<std::string> paste_primary(const std::string& target = "UTF8_STRING") {
    return tessary::testing::run_output({"xclip", "-o", "-selection", "primary", "-t", target}, {}, 20s);
  }
  // Reading the list takes no paste.
  static std::optional<std::string> primary_targets() { return paste_primary("TARGETS"); }

  void select_with_xclip(const std::string& target, const std::string& data) {
    auto child = tessary::testing::ChildProcess::start(
        {"xclip", "-quiet", "-selection", "primary", "-t", target, "-i"}, data);
    ASSERT_TRUE(child);
    children.push_back(std::move(*child));
    ASSERT_TRUE(eventually([&] { return paste_primary(target) == data; }, 30s)) << "xclip never took PRIMARY";
  }

  void select_with_hostile(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TESSARY_HOSTILE_OWNER, "--primary"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = tessary::testing::ChildProcess::start(argv);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->read_until("owned", 10s)) << "the hostile owner did not take PRIMARY";
    children.push_back(std::move(*child));
  }

  static void select_nothing() {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetSelectionOwner(d, XA_PRIMARY, None, CurrentTime);
    XCloseDisplay(d);
    ASSERT_TRUE(eventually([] { return !primary_targets(); }, 10s)) << "PRIMARY still has an owner";
  }

  // Our clipboard, lent to PRIMARY for a paste into `pasted_into` (0: not
  // known).
  void lend(const std::string& paste, unsigned long pasted_into = 0) {
    ASSERT_TRUE(engine->own(offer_of("UTF8_STRING", paste)));
    Status lent = engine->own_primary(pasted_into);
    ASSERT_TRUE(lent) << lent.error();
  }

  // A program that reads PRIMARY whenever it changes hands, once it read
  // what PRIMARY holds now.
  static std::optional<tessary::testing::ChildProcess> start_eager_reader(const std::string& selected) {
    auto child = tessary::testing::ChildProcess::start({"/usr/bin/python3", TESSARY_EAGER_READER});
    if (!child || !child->read_until("read:" + selected + "|", 30s)) return std::nullopt;
    return child;
  }
};

struct Selection {
  const char* name;
  // "xclip TARGET DATA", or the hostile owner's arguments; none: nothing selected.
  std::vector<std::string> owner;
  // What PRIMARY serves once the paste was taken; none: it has no owner.
  std::vector<std::pair<std::string, std::string>> after;
  // What the log says about it; empty: nothing.
  std::string reported;
};

void PrintTo(const Selection& c, std::ostream* os) { *os << c.name; }

class PrimaryGivenBack : public PrimaryLend, public ::testing::WithParamInterface<Selection> {};

TEST_P(PrimaryGivenBack, OnceThePasteWasTaken) {
  const Selection& c = GetParam();
  if (c.owner.empty()) {
    ASSERT_NO_FATAL_FAILURE(select_nothing());
  } else if (c.owner.front() == "xclip") {
    ASSERT_NO_FATAL_FAILURE(select_with_xclip(c.owner[1], c.owner[2]));
  } else {
    ASSERT_NO_FATAL_FAILURE(select_with_hostile(c.owner));
  }
  // Past one INCR chunk: the paste is taken when its transfer ends.
  const std::string paste = noise(300 * 1024, 17);
  ASSERT_NO_FATAL_FAILURE(lend(paste));

  const auto pasted = paste_primary();
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(*pasted == paste) << "the paste found " << pasted->size() << " bytes on PRIMARY";
  // Given back before the paste's reader even saw its data: no waiting here.
  if (c.after.empty()) {
    EXPECT_EQ(primary_targets(), std::nullopt);
  }
  for (const auto& [target, data] : c.after) {
    const auto got = paste_primary(target);
    EXPECT_TRUE(got == data) << target << ": " << (got ? std::to_string(got->size()) + " bytes" : "nothing");
  }
  if (c.reported.empty()) {
    EXPECT_EQ(reported().find("PRIMARY will be empty"), std::string::npos) << reported();
  } else {
    EXPECT_NE(reported().find("PRIMARY will be empty after the paste: " + c.reported), std::string::npos)
        << reported();
  }
}

const std::string kLargeSelection = noise(3 * 1024 * 1024, 23);

INSTANTIATE_TEST_SUITE_P(
    Selections, PrimaryGivenBack,
    ::testing::Values(
        Selection{"Text", {"xclip", "UTF8_STRING", "selected words"}, {{"UTF8_STRING", "selected words"}}, ""},
        // Read by INCR.
        Selection{"Large",
                  {"xclip", "application/x-tessary-selected", kLargeSelection},
                  {{"application/x-tessary-selected", kLargeSelection}},
                  ""},
        Selection{"SeveralTargets",
                  {"offer", "UTF8_STRING=selected words", "text/html=<b>selected</b> words"},
                  {{"UTF8_STRING", "selected words"}, {"text/html", "<b>selected</b> words"}},
                  ""},
        Selection{"Nothing", {}, {}, ""},
        // A secret does not outlive its own clearing through us.
        Selection{"PasswordManagers",
                  {"offer", "UTF8_STRING=a password", "x-kde-passwordManagerHint=secret"},
                  {},
                  "it holds a password manager's copy"},
        // Never half of a selection.
        Selection{"OneTargetRefused",
                  {"offer", "UTF8_STRING=selected words", "text/html!"},
                  {},
                  "the PRIMARY owner refused text/html"},
        // Sends a piece every 100 ms, never silent and never done: the
        // paste waits for it only so long.
        Selection{"Slow", {"trickle"}, {}, "its owner did not give it within"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrimaryLend, GivenBackAfterAWhileWhenNobodyPastes) {
  ASSERT_NO_FATAL_FAILURE(select_with_xclip("application/x-tessary-selected", "selected words"));
  ASSERT_NO_FATAL_FAILURE(lend("our paste"));
  ASSERT_TRUE(eventually(
      [] { return primary_targets().value_or("").find("application/x-tessary-selected") != std::string::npos; },
      30s))
      << "never given back";
  EXPECT_EQ(paste_primary("application/x-tessary-selected"), "selected words");
}

TEST_F(PrimaryLend, WhoSelectsMeanwhileKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(select_with_xclip("UTF8_STRING", "selected before"));
  ASSERT_NO_FATAL_FAILURE(lend("our paste"));
  // The lend's end was set before lend() returned.
  const auto lend_over = std::chrono::steady_clock::now() + EngineTimeouts{}.primary_lend;
  // Watched by its list, as a paste would end the lending.
  const std::string target = "application/x-tessary-meanwhile";
  auto meanwhile = tessary::testing::ChildProcess::start(
      {"xclip", "-quiet", "-selection", "primary", "-t", target, "-i"}, "selected meanwhile");
  ASSERT_TRUE(meanwhile);
  ASSERT_TRUE(eventually([&] { return primary_targets().value_or("").find(target) != std::string::npos; }, 30s));
  ASSERT_NO_FATAL_FAILURE(engine_ticked_after(lend_over));
  EXPECT_EQ(paste_primary(target), "selected meanwhile");
  EXPECT_TRUE(meanwhile->running()) << "it lost PRIMARY";
}

// Beside its text, xterm lists facts about itself that are not the
// selection, and refuses some of them (USER).
TEST_F(PrimaryLend, AnXtermSelectionComesBack) {
  SKIP_OR_FAIL_UNLESS(tessary::testing::run_output({"sh", "-c", "command -v xterm"})) << "xterm is not installed";
  auto xterm = tessary::testing::ChildProcess::start({"xterm", "-title", "tessary-selection", "-geometry", "40x5+0+0",
                                                      "-e", "sh", "-c", "echo selected words; sleep 60"});
  ASSERT_TRUE(xterm);
  children.push_back(std::move(*xterm));
  std::string window;
  ASSERT_TRUE(eventually(
      [&] {
        window = tessary::testing::run_output({"xdotool", "search", "--onlyvisible", "--name", "tessary-selection"})
                     .value_or("");
        return !window.empty();
      },
      30s))
      << "xterm did not come up";
  window = window.substr(0, window.find('\n'));
  // A double click on the first word selects it; clicks in a row would
  // select more, so each try waits for the one before to be over.
  bool selected = false;
  for (int attempt = 0; attempt < 10 && !selected; ++attempt) {
    tessary::testing::run_output({"xdotool", "windowactivate", "--sync", window});
    tessary::testing::run_output(
        {"xdotool", "mousemove", "--window", window, "15", "8", "click", "--repeat", "2", "--delay", "50", "1"});
    selected = eventually([&] { return paste_primary() == "selected"; }, 2s);
  }
  ASSERT_TRUE(selected) << "xterm selected nothing";
  ASSERT_NO_FATAL_FAILURE(lend("our paste"));

  EXPECT_EQ(paste_primary(), "our paste");
  EXPECT_EQ(paste_primary(), "selected");
  EXPECT_EQ(paste_primary("COMPOUND_TEXT"), "selected");
  EXPECT_EQ(reported().find("PRIMARY will be empty"), std::string::npos) << reported();
}

// Each paste gives back what was selected before it; a paste lent before
// the one before it was taken gives back the same.
TEST_F(PrimaryLend, PastesInARowGiveBackTheSelectionBeforeThem) {
  ASSERT_NO_FATAL_FAILURE(select_with_xclip("UTF8_STRING", "selected words"));
  ASSERT_NO_FATAL_FAILURE(lend("first paste"));
  ASSERT_NO_FATAL_FAILURE(lend("second paste"));
  EXPECT_EQ(paste_primary(), "second paste");
  EXPECT_EQ(paste_primary(), "selected words");

  ASSERT_NO_FATAL_FAILURE(lend("third paste"));
  EXPECT_EQ(paste_primary(), "third paste");
  EXPECT_EQ(paste_primary(), "selected words");
}

// A program that reads PRIMARY whenever it changes hands gets the paste too,
// and does not end the lend: the window pasted into (xterm) still finds the
// paste there, and what was selected comes back once that window's client
// took it, long before the lend's time.
struct EagerCase {
  const char* name;
  std::string paste;
};

void PrintTo(const EagerCase& c, std::ostream* os) { *os << c.name; }

class PrimaryBesideAnEagerReader : public PrimaryLend, public ::testing::WithParamInterface<EagerCase> {};

TEST_P(PrimaryBesideAnEagerReader, ThePasteIsTakenByTheWindowPastedInto) {
  const std::string& paste = GetParam().paste;
  start_engine(EngineTimeouts{.primary_lend = 120s});
  ASSERT_NO_FATAL_FAILURE(select_with_xclip("UTF8_STRING", "selected words"));
  auto eager = start_eager_reader("selected words");
  ASSERT_TRUE(eager) << "the eager reader did not start";
  auto terminal = tessary::testing::PasteWindow::open();
  ASSERT_TRUE(terminal);

  ASSERT_NO_FATAL_FAILURE(lend(paste, terminal->id()));
  ASSERT_TRUE(eager->read_until("read:" + paste.substr(0, 60) + "|", 30s)) << "the eager reader never read the paste";
  // Another reader too: the lend goes on.
  EXPECT_TRUE(paste_primary() == paste);
  const auto pasted = terminal->paste("PRIMARY");
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(*pasted == paste) << "the terminal pasted \"" << pasted->substr(0, 60) << "\"";
  EXPECT_TRUE(eventually([] { return paste_primary() == "selected words"; }, 30s)) << "never given back";
  EXPECT_EQ(terminal->paste("PRIMARY"), "selected words");
}

INSTANTIATE_TEST_SUITE_P(Pastes, PrimaryBesideAnEagerReader,
                         ::testing::Values(EagerCase{"Text", "echo our paste"},
                                           // Taken when its INCR transfer ends.
                                           EagerCase{"Incremental", "echo incremental " + std::string(300 * 1024, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrimaryLend, AWindowThatNeverPastesGetsTheSelectionBackAfterTheLendTime) {
  start_engine(EngineTimeouts{.primary_lend = 3s});
  ASSERT_NO_FATAL_FAILURE(select_with_xclip("UTF8_STRING", "selected words"));
  auto eager = start_eager_reader("selected words");
  ASSERT_TRUE(eager) << "the eager reader did not start";
  auto terminal = tessary::testing::PasteWindow::open();
  ASSERT_TRUE(terminal);
  ASSERT_NO_FATAL_FAILURE(lend("our paste", terminal->id()));
  ASSERT_TRUE(eager->read_until("read:our paste|", 30s));
  EXPECT_TRUE(eventually([] { return paste_primary() == "selected words"; }, 30s)) << "never given back";
}

// Someone selects while what PRIMARY held is read for a paste: the read of
// the old owner ends at once, the paste is lent without waiting for it, and
// the new selection is what comes back.
TEST_F(PrimaryLend, ASelectionMadeWhilePrimaryIsSavedIsWhatComesBack) {
  // Only the owner change can end the slow owner's read in time.
  start_engine(EngineTimeouts{.peer = 5s, .transfer = 120s, .primary_save = 120s, .primary_lend = 120s});
  auto slow = tessary::testing::ChildProcess::start({TESSARY_HOSTILE_OWNER, "--primary", "trickle"});
  ASSERT_TRUE(slow && slow->read_until("owned", 10s));
  ASSERT_TRUE(engine->own(offer_of("UTF8_STRING", "our paste")));
  auto terminal = tessary::testing::PasteWindow::open();
  ASSERT_TRUE(terminal);
  auto lent = std::async(std::launch::async, [&] { return engine->own_primary(terminal->id()); });
  ASSERT_TRUE(slow->read_until("piece 2", 30s)) << "PRIMARY was never read";

  auto meanwhile = tessary::testing::ChildProcess::start(
      {"xclip", "-quiet", "-selection", "primary", "-t", "UTF8_STRING", "-i"}, "selected meanwhile");
  ASSERT_TRUE(meanwhile);
  children.push_back(std::move(*meanwhile));
  ASSERT_EQ(lent.wait_for(60s), std::future_status::ready) << "the paste waited for the old owner";
  Status s = lent.get();
  ASSERT_TRUE(s) << s.error();

  EXPECT_EQ(terminal->paste("PRIMARY"), "our paste");
  EXPECT_TRUE(eventually([] { return paste_primary() == "selected meanwhile"; }, 30s)) << "never given back";
  EXPECT_EQ(reported().find("PRIMARY will be empty"), std::string::npos) << reported();
}

// A program that quits as GTK and Qt programs do: it owns the clipboard
// and asks the CLIPBOARD_MANAGER owner to keep it (SAVE_TARGETS), waiting
// for the answer.
class QuittingProgram {
 public:
  QuittingProgram() {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSync(display_, False);
  }
  ~QuittingProgram() { XCloseDisplay(display_); }

  void own_clipboard() {
    XSetSelectionOwner(display_, atom("CLIPBOARD"), window_, CurrentTime);
    XSync(display_, False);
  }
  Window manager() { return XGetSelectionOwner(display_, atom("CLIPBOARD_MANAGER")); }

  // Asks; then the answer's property (None: refused), or nothing in `wait`.
  void ask() {
    XConvertSelection(display_, atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("HANDOVER"), window_,
                      CurrentTime);
    XFlush(display_);
  }
  std::optional<Atom> answer(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == SelectionNotify && ev.xselection.selection == atom("CLIPBOARD_MANAGER")) {
          return ev.xselection.property;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  Display* display_;
  Window window_;
};

// Only the clipboard's owner can hand it over, and it hears back as soon as
// the contents are kept; anyone else is refused at once.
TEST_F(SelectionEngineTest, AQuittingOwnerHandsItsClipboardOverAndHearsBack) {
  // A deadline far beyond the waits below: every answer here is the engine's
  // own, none is its deadline's.
  start_engine(EngineTimeouts{500ms, 3s, 120s});
  QuittingProgram owner, stranger;
  ASSERT_NE(owner.manager(), static_cast<Window>(None)) << "nobody holds CLIPBOARD_MANAGER";
  const auto before = engine->change_count();
  owner.own_clipboard();
  ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));

  stranger.ask();
  EXPECT_EQ(stranger.answer(20s), std::optional<Atom>(None)) << "a program that owns nothing was not refused";
  EXPECT_FALSE(engine->handover_request());

  owner.ask();
  ASSERT_TRUE(eventually([&] { return engine->handover_request().has_value(); }));
  const std::uint64_t asked = *engine->handover_request();
  EXPECT_EQ(asked, engine->change_count());
  ASSERT_TRUE(engine->own(offer_of("UTF8_STRING", "kept"), asked));
  engine->answer_handover(asked, true);
  const auto kept = owner.answer(20s);
  ASSERT_TRUE(kept);
  EXPECT_NE(*kept, static_cast<Atom>(None));
  EXPECT_EQ(xclip_paste("UTF8_STRING"), "kept");
}

// Unanswered: refused once the wait is over, so the program can go.
TEST_F(SelectionEngineTest, AnUnansweredHandOverIsRefusedAtItsDeadline) {
  constexpr auto deadline = 300ms;
  start_engine(EngineTimeouts{500ms, 3s, deadline});
  QuittingProgram owner;
  const auto before = engine->change_count();
  owner.own_clipboard();
  ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  const auto asked_at = std::chrono::steady_clock::now();
  owner.ask();
  const auto refused = owner.answer(30s);
  ASSERT_TRUE(refused) << "no answer";
  EXPECT_EQ(*refused, static_cast<Atom>(None));
  EXPECT_GE(std::chrono::steady_clock::now() - asked_at, deadline) << "refused before its deadline";
  EXPECT_FALSE(engine->handover_request());
}

// Where another program keeps the clipboard already (a desktop's settings
// daemon), that is said once and left to it, until it goes.
TEST_F(SelectionEngineTest, AnotherClipboardManagerIsLeftAloneUntilItGoes) {
  ASSERT_TRUE(eventually([&] { return QuittingProgram().manager() != static_cast<Window>(None); }));
  std::vector<std::string> lines;
  std::mutex mu;
  auto second = SelectionEngine::start(nullptr, EngineTimeouts{500ms, 3s, 2s}, [&](const std::string& line) {
    std::lock_guard lock(mu);
    lines.push_back(line);
  });
  ASSERT_TRUE(second) << second.error();
  auto said = [&] {
    std::lock_guard lock(mu);
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("keeps the clipboard of programs that quit") != std::string::npos;
    });
  };
  EXPECT_EQ(said(), 1);

  engine.reset();  // the first keeper goes
  QuittingProgram owner;
  ASSERT_TRUE(eventually([&] { return owner.manager() != static_cast<Window>(None); }))
      << "nobody took CLIPBOARD_MANAGER over";
  owner.own_clipboard();
  owner.ask();
  ASSERT_TRUE(eventually([&] { return (*second)->handover_request().has_value(); }));
  (*second)->answer_handover(*(*second)->handover_request(), false);
  EXPECT_EQ(owner.answer(2s), std::optional<Atom>(None));
  EXPECT_EQ(said(), 1);
}

// Another program taking CLIPBOARD_MANAGER and giving it up, any number of
// times and as fast as the server goes (tests/platform_linux/hostile_owner.cpp):
// once it is free, the engine holds it again and takes hand-overs; the
// program that took it is named once, however often it took it.
class ManagerRole : public SelectionEngineTest {
 protected:
  void SetUp() override {
    SelectionEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Hand-overs wait far longer than any test step: an answer is ours.
    start_engine(EngineTimeouts{500ms, 3s, 60s});
    probe.emplace();
    ASSERT_TRUE(eventually([&] { return probe->manager() != static_cast<Window>(None); }, 10s));
    ours = probe->manager();
  }

  // The hostile client, once it said `until`; null when it did not. Valid
  // until the next child is started.
  tessary::testing::ChildProcess* hostile(const std::vector<std::string>& args, const std::string& until) {
    std::vector<std::string> argv = {TESSARY_HOSTILE_OWNER};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = tessary::testing::ChildProcess::start(argv);
    if (!child) return nullptr;
    children.push_back(std::move(*child));
    if (!children.back().read_until(until, 300s)) return nullptr;
    return &children.back();
  }

  // Seconds until the engine holds the role again; negative when it does not
  // within a generous deadline.
  double regained() {
    const auto start = std::chrono::steady_clock::now();
    if (!eventually([&] { return probe->manager() == ours; }, 30s)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // A GTK-style hand-over: the clipboard's owner asks to have it kept, and
  // hears that it was.
  void hand_over(const std::string& text) {
    QuittingProgram owner;
    const auto before = engine->change_count();
    owner.own_clipboard();
    ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }, 10s));
    owner.ask();
    ASSERT_TRUE(eventually([&] { return engine->handover_request().has_value(); }, 10s))
        << "the hand-over did not reach the engine";
    const auto asked = *engine->handover_request();
    ASSERT_TRUE(engine->own(offer_of("UTF8_STRING", text), asked));
    engine->answer_handover(asked, true);
    const auto kept = owner.answer(20s);
    ASSERT_TRUE(kept) << "no answer";
    EXPECT_NE(*kept, static_cast<Atom>(None)) << "refused";
  }

  // The report's lines that name the hostile client.
  long named() {
    std::lock_guard lock(reports_mu);
    return std::count_if(reports.begin(), reports.end(),
                         [](const std::string& l) { return l.find("tessary_hostile") != std::string::npos; });
  }

  // Opened once the display is known to be there.
  std::optional<QuittingProgram> probe;
  Window ours = None;
};

class ManagerRoleTakenAndDropped : public ManagerRole, public ::testing::WithParamInterface<int> {};

TEST_P(ManagerRoleTakenAndDropped, ComesBackAndTheHolderIsNamedOnce) {
  ASSERT_TRUE(hostile({"manager-flicker", std::to_string(GetParam())}, "flickered"));
  const double after_flicker = regained();
  std::printf("held again %.3f s after %d takes\n", after_flicker, GetParam());
  ASSERT_GE(after_flicker, 0) << "the engine did not take the role back";
  ASSERT_NO_FATAL_FAILURE(hand_over("kept after the takes"));
  EXPECT_EQ(xclip_paste("UTF8_STRING"), "kept after the takes");
  EXPECT_LE(named(), 1) << reported();

  // The same program holding it, as a settings daemon would: said once in all.
  auto* holder = hostile({"manager-hold"}, "owned");
  ASSERT_TRUE(holder);
  ASSERT_TRUE(eventually([&] { return named() >= 1; }, 10s)) << reported();
  EXPECT_EQ(named(), 1) << reported();
  holder->kill_now();
  const double after_holder = regained();
  std::printf("held again %.3f s after the holder went\n", after_holder);
  ASSERT_GE(after_holder, 0) << "the engine did not take the role back";
  ASSERT_NO_FATAL_FAILURE(hand_over("kept after the holder"));
  EXPECT_EQ(named(), 1) << reported();
}

INSTANTIATE_TEST_SUITE_P(Takes, ManagerRoleTakenAndDropped, ::testing::Values(2, 10, 1000),
                         [](const auto& info) { return "x" + std::to_string(info.param); });
// Long on a loaded machine: apart, so that it can be left out.
INSTANTIATE_TEST_SUITE_P(Flood, ManagerRoleTakenAndDropped, ::testing::Values(100000),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

// The server hands a gone client's window ids to the next client: another
// program holding the role next, with the window id the first one had, is
// named all the same.
TEST_F(ManagerRole, TheNextHolderIsNamedThoughItsWindowIdWasSeenBefore) {
  auto* first = hostile({"manager-hold"}, "owned");
  ASSERT_TRUE(first);
  ASSERT_TRUE(eventually([&] { return named() >= 1; }, 10s)) << reported();
  const Window first_window = probe->manager();
  first->kill_now();
  ASSERT_GE(regained(), 0) << "the engine did not take the role back";
  // The same client under another process name, as another desktop's
  // keeper would be.
  const std::string link = ::testing::TempDir() + "other_keeper_" + std::to_string(getpid());
  std::remove(link.c_str());
  ASSERT_EQ(symlink(TESSARY_HOSTILE_OWNER, link.c_str()), 0);
  auto second = tessary::testing::ChildProcess::start({link, "manager-hold"});
  ASSERT_TRUE(second);
  children.push_back(std::move(*second));
  ASSERT_TRUE(children.back().read_until("owned", 30s));
  std::remove(link.c_str());
  if (probe->manager() != first_window) GTEST_SKIP() << "the server gave the second holder a new window id";
  EXPECT_TRUE(eventually(
      [&] { return reported().find("clipboard: other_keeper") != std::string::npos; }, 10s))
      << reported();
}

// Counts the changes of CLIPBOARD_MANAGER's owner, over a connection of
// its own that, as the engine's, reads no more than it is asked to: Xlib's
// reads would go on for as long as the flood outruns this process.
class ManagerChanges {
 public:
  ManagerChanges() { opened_ = watch_.open(std::getenv("DISPLAY"), "CLIPBOARD_MANAGER"); }

  // Waits until `n` more changes came.
  bool seen(int n, std::chrono::milliseconds limit) {
    if (!opened_) return false;
    int count = 0;
    return eventually(
        [&] {
          count += watch_.read(n - count);
          return count >= n;
        },
        limit);
  }

 private:
  SelectionWatch watch_;
  Status opened_;
};

// While another program takes and drops the role without end, the
// engine's callers are still served, and once it stops the engine holds the
// role again and takes hand-overs.
TEST_F(ManagerRole, AFloodOfTakesStarvesNoCaller) {
  ASSERT_TRUE(engine->own(offer_of("UTF8_STRING", "before the flood")));
  ManagerChanges changes;
  auto* flood = hostile({"manager-flicker", "0"}, "flickering");
  ASSERT_TRUE(flood);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(changes.seen(1000, 60s)) << "the flood stopped";
    auto served = std::async(std::launch::async, [this] { return engine->convert("UTF8_STRING"); });
    ASSERT_EQ(served.wait_for(30s), std::future_status::ready) << "the engine did not serve its caller";
    const auto got = served.get();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(text_of(*got), "before the flood");
  }
  EXPECT_TRUE(flood->running());
  flood->kill_now();
  const double after = regained();
  std::printf("held again %.3f s after the flood\n", after);
  ASSERT_GE(after, 0) << "the engine did not take the role back";
  ASSERT_NO_FATAL_FAILURE(hand_over("kept after the flood"));
  EXPECT_LE(named(), 1) << reported();
}

// A verdict answers the request it was reached about only. Here the first
// request ends unanswered as another program takes the role, and the
// watcher's verdict on it comes once the next owner's request waits.
TEST_F(ManagerRole, ALateVerdictDoesNotAnswerTheNextRequest) {
  QuittingProgram first, second;
  auto before = engine->change_count();
  first.own_clipboard();
  ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  first.ask();
  ASSERT_TRUE(eventually([&] { return engine->handover_request().has_value(); }));
  const std::uint64_t first_asked = *engine->handover_request();
  auto* holder = hostile({"manager-hold"}, "owned");
  ASSERT_TRUE(holder);
  EXPECT_EQ(first.answer(20s), std::optional<Atom>(None)) << "not refused as the role went";
  holder->kill_now();
  ASSERT_GE(regained(), 0) << "the engine did not take the role back";

  before = engine->change_count();
  second.own_clipboard();
  ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  second.ask();
  ASSERT_TRUE(eventually([&] { return engine->handover_request().has_value(); }));
  const std::uint64_t second_asked = *engine->handover_request();
  ASSERT_NE(first_asked, second_asked);
  engine->answer_handover(first_asked, true);
  engine->answer_handover(second_asked, false);
  EXPECT_EQ(second.answer(20s), std::optional<Atom>(None)) << "the first request's verdict answered the second";
}

TEST(AtomNames, UnknownAtomsComeBackEmptyAndAreAskedForAgain) {
  SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  // New names on every run, repeated runs of one process included: the
  // server keeps atoms for its life.
  static int run = 0;
  const std::string tag = std::to_string(getpid()) + "_" + std::to_string(++run);
  const Atom known = XInternAtom(d, ("TESSARY_TEST_KNOWN_" + tag).c_str(), False);
  // Atoms are handed out in order: the one after the newest is unknown.
  const Atom next = known + 1;
  AtomCache cache(d);

  // Several batches, the known names behind hundreds of unknown ones.
  std::vector<Atom> list;
  for (Atom a = 0x1F000000; a < 0x1F000000 + 700; ++a) list.push_back(a);
  list.push_back(next);
  list.push_back(known);
  list.push_back(XA_PRIMARY);
  auto names = cache.names(list);
  ASSERT_EQ(names.size(), list.size());
  EXPECT_TRUE(std::all_of(names.begin(), names.begin() + 701, [](const std::string& n) { return n.empty(); }));
  EXPECT_EQ(names[701], "TESSARY_TEST_KNOWN_" + tag);
  EXPECT_EQ(names[702], "PRIMARY");

  const Atom later = XInternAtom(d, ("TESSARY_TEST_LATER_" + tag).c_str(), False);
  if (later != next) {
    XCloseDisplay(d);
    GTEST_SKIP() << "another client took the next atom first";
  }
  EXPECT_EQ(cache.name(next), "TESSARY_TEST_LATER_" + tag);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace tessary::x11
