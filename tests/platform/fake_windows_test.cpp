/*
 * Tests FakeBackend's window and input fakes through the platform interfaces: foregrounding under
 * each rule, owner and iconic queries with the call log, and partial input sends. Each case builds
 * a fresh backend so no state carries over.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace tessary::platform {
namespace {

TEST(FakeWindows, ForegroundingFollowsItsRule) {
  struct Case {
    FakeWindows::Foregrounding rule;
    bool attach_first;
    bool expected;
  };
  // allowed succeeds without attaching; only_when_attached fails until input is attached to thread
  // 81, which owns the current foreground window 8; refused fails even when attached.
  const Case cases[] = {
      {FakeWindows::Foregrounding::allowed, false, true},
      {FakeWindows::Foregrounding::only_when_attached, false, false},
      {FakeWindows::Foregrounding::only_when_attached, true, true},
      {FakeWindows::Foregrounding::refused, true, false},
  };
  for (const auto& c : cases) {
    FakeBackend backend;
    Windows& windows = *backend.platform().windows;
    backend.windows.add_window({.handle = 7, .class_name = u"Editor", .title = u"", .process_id = 70, .thread_id = 71, .iconic = false});
    backend.windows.add_window({.handle = 8, .class_name = u"Other", .title = u"", .process_id = 80, .thread_id = 81, .iconic = false});
    // Window 8 is made foreground first, so a refused call leaves 8 in front and a granted one
    // shows 7.
    backend.windows.activate(8);
    backend.windows.set_foregrounding(c.rule);
    if (c.attach_first) {
      EXPECT_TRUE(windows.attach_thread_input(1001, 81, true));
    }
    EXPECT_EQ(windows.set_foreground(7), c.expected);
    EXPECT_EQ(windows.foreground_window(), c.expected ? 7u : 8u);
  }
}

TEST(FakeWindows, ReportsOwnersAndLogsChanges) {
  FakeBackend backend;
  backend.windows.add_window({.handle = 7, .class_name = u"Editor", .title = u"notes",
                              .process_id = 70, .thread_id = 71, .iconic = true});
  Windows& windows = *backend.platform().windows;
  EXPECT_EQ(windows.window_owner(7).process_id, 70u);
  // An unknown handle yields an owner whose process id is 0.
  EXPECT_EQ(windows.window_owner(9).process_id, 0u);
  EXPECT_TRUE(windows.is_iconic(7));
  EXPECT_TRUE(windows.restore(7));
  EXPECT_FALSE(windows.is_iconic(7));
  // Only the state-changing restore is logged; the window_owner and is_iconic queries leave no
  // entry.
  EXPECT_EQ(backend.windows.calls(), std::vector<std::string>{"restore 7"});
}

TEST(FakeInput, PartialSendsAreCounted) {
  FakeBackend backend;
  // With a limit of one, only the first of the two events goes out: send_input returns 1 and
  // sent() holds the Control key alone.
  backend.input.limit_sends(1);
  const KeyInput events[] = {{kVkControl, false}, {kVkV, false}};
  EXPECT_EQ(backend.platform().input->send_input(events), 1u);
  EXPECT_EQ(backend.input.sent(), (std::vector<KeyInput>{{kVkControl, false}}));
}

}  // namespace
}  // namespace tessary::platform
