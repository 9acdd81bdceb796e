/*
 * Checks the rules of the fake clipboard that other tests depend on. Open is held by one thread
 * and is not reentrant. Data calls need the clipboard open, and a write counts as one change at
 * close. Another app's copy replaces every format, a handover answer reaches only its own request,
 * and injected faults hit only what they name. Each test builds its own FakeClipboard.
 */
#include "platform/fake/fake_clipboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessary::platform {
namespace {

using Bytes = FakeClipboard::Bytes;

TEST(FakeClipboard, OpenIsHeldByOneThreadAtATime) {
  FakeClipboard cb;
  ASSERT_TRUE(cb.open());
  bool other_opened = true;
  std::thread([&] { other_opened = cb.open(); }).join();
  EXPECT_FALSE(other_opened);
  EXPECT_FALSE(cb.open());  // not reentrant either
  EXPECT_TRUE(cb.close());
  // After close another thread can open; it closes again so the fake is not left held.
  std::thread([&] {
    other_opened = cb.open();
    cb.close();
  }).join();
  EXPECT_TRUE(other_opened);
}

TEST(FakeClipboard, AWriteIsOneChangeSeenAtClose) {
  FakeClipboard cb;
  const auto before = cb.sequence_number();
  ASSERT_TRUE(cb.open());
  ASSERT_TRUE(cb.empty());
  ASSERT_TRUE(cb.set_data(kFormatUnicodeText, Bytes{'a', 0, 0, 0}));
  ASSERT_TRUE(cb.set_data(cb.register_format("HTML Format"), Bytes{'x', 0}));
  // The number stays at its old value while open, and close adds one for both formats together.
  EXPECT_EQ(cb.sequence_number(), before);
  cb.close();
  EXPECT_EQ(cb.sequence_number(), before + 1);

  // Reading is no change.
  ASSERT_TRUE(cb.open());
  EXPECT_EQ(cb.get_data(kFormatUnicodeText), (Bytes{'a', 0, 0, 0}));
  cb.close();
  EXPECT_EQ(cb.sequence_number(), before + 1);
}

TEST(FakeClipboard, DataNeedsTheClipboardOpenByTheCaller) {
  FakeClipboard cb;
  // is_format_available works while closed, but get_data, set_data and empty fail until this
  // caller opens; contents() reads the store directly.
  cb.copy_from_other_app({{kFormatUnicodeText, Bytes{'a', 0}}});
  EXPECT_TRUE(cb.is_format_available(kFormatUnicodeText));
  EXPECT_FALSE(cb.get_data(kFormatUnicodeText));
  EXPECT_FALSE(cb.set_data(kFormatUnicodeText, Bytes{'b', 0}));
  EXPECT_FALSE(cb.empty());
  EXPECT_EQ(cb.contents(kFormatUnicodeText), (Bytes{'a', 0}));
}

// A verdict reached after its request was refused at the deadline does not
// answer the request of the next owner.
TEST(FakeClipboard, AHandoverAnswerGoesToItsOwnRequestOnly) {
  FakeClipboard cb;
  cb.copy_from_other_app({{kFormatUnicodeText, Bytes{'a', 0}}});
  cb.owner_asks_handover();
  const auto first = cb.handover_request();
  ASSERT_TRUE(first);
  // The timeout refuses the first request with a false answer, so a late true answer to it is
  // dropped and the second request stays pending.
  cb.handover_times_out();
  cb.copy_from_other_app({{kFormatUnicodeText, Bytes{'b', 0}}});
  cb.owner_asks_handover();
  const auto second = cb.handover_request();
  ASSERT_TRUE(second);
  ASSERT_NE(*first, *second);

  cb.answer_handover(*first, true);
  EXPECT_EQ(cb.handover_answers(), std::vector<bool>{false});
  EXPECT_EQ(cb.handover_request(), second);
  cb.answer_handover(*second, true);
  EXPECT_EQ(cb.handover_answers(), (std::vector<bool>{false, true}));
  EXPECT_FALSE(cb.handover_request());
}

TEST(FakeClipboard, OtherAppCopyReplacesEverything) {
  FakeClipboard cb;
  cb.copy_from_other_app({{kFormatUnicodeText, Bytes{'a', 0}}, {std::string("PNG"), Bytes{1}}});
  cb.copy_from_other_app({{std::string("Rich Text Format"), Bytes{'r'}}});
  EXPECT_EQ(cb.formats(), (std::set<FormatId>{cb.register_format("Rich Text Format")}));
  // Each copy is one change, so two copies give 2, and only the second copy's format remains.
  EXPECT_EQ(cb.changes(), 2u);
}

TEST(FakeClipboard, ACopyRightAfterOurClose) {
  FakeClipboard cb;
  cb.copy_from_other_app({{kFormatUnicodeText, Bytes{'a', 0}}});
  int hooks = 0;
  // The counter limits the other app's copy to the first close, so it lands right after ours; only
  // that copy raises the number, since our read is no change.
  cb.on_close([&] {
    if (hooks++ == 0) cb.copy_from_other_app({{kFormatUnicodeText, Bytes{'b', 0}}});
  });
  const auto before = cb.sequence_number();
  ASSERT_TRUE(cb.open());
  EXPECT_EQ(cb.get_data(kFormatUnicodeText), (Bytes{'a', 0}));
  cb.close();
  EXPECT_EQ(cb.sequence_number(), before + 1);
  EXPECT_EQ(cb.contents(kFormatUnicodeText), (Bytes{'b', 0}));
}

TEST(FakeClipboard, RegisteredNamesKeepTheirIds) {
  FakeClipboard cb;
  const auto html = cb.register_format("HTML Format");
  const auto rtf = cb.register_format("Rich Text Format");
  EXPECT_NE(html, rtf);
  EXPECT_GE(html, 0xC000u);
  EXPECT_EQ(cb.register_format("HTML Format"), html);
  EXPECT_EQ(cb.register_format(""), 0u);
}

TEST(FakeClipboard, FaultsHitOnlyWhatTheyName) {
  FakeClipboard cb;
  // Fails the next two opens; open_attempts counts the failed tries too, so it reaches 3.
  cb.fail_next_opens(2);
  EXPECT_FALSE(cb.open());
  EXPECT_FALSE(cb.open());
  ASSERT_TRUE(cb.open());
  EXPECT_EQ(cb.open_attempts(), 3);

  cb.fail_set(std::string("Rich Text Format"));
  ASSERT_TRUE(cb.empty());
  EXPECT_FALSE(cb.set_data(cb.register_format("Rich Text Format"), Bytes{'r'}));
  EXPECT_TRUE(cb.set_data(kFormatUnicodeText, Bytes{0, 0}));
  cb.close();
  EXPECT_EQ(cb.formats(), (std::set<FormatId>{kFormatUnicodeText}));

  cb.fail_get(kFormatUnicodeText);
  ASSERT_TRUE(cb.open());
  EXPECT_TRUE(cb.is_format_available(kFormatUnicodeText));
  // Availability still holds while reading is refused, and fail_empty leaves the contents
  // untouched.
  EXPECT_FALSE(cb.get_data(kFormatUnicodeText));
  cb.fail_empty(true);
  EXPECT_FALSE(cb.empty());
  cb.close();
  EXPECT_TRUE(cb.contents(kFormatUnicodeText));
}

}  // namespace
}  // namespace tessary::platform
