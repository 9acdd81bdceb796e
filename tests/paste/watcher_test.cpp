// The clipboard watcher next to the program's own writes: a paste is never
// taken as a copy, while the text that copy_image_text writes is.
#include <gtest/gtest.h>

#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "paste_fixture.h"

namespace tessary {
namespace {

using testing_support::PasteTest;
using testing_support::resolved;

class PasteWatcherTest : public PasteTest {
 protected:
  CaptureContext context() {
    return CaptureContext{*state_, app_->emitter(), backend_.platform(), imaging_codec(),
                          [](std::uint64_t, std::string) {}, [](std::filesystem::path, std::uint64_t) {},
                          [](std::function<void()> job) { job(); }};
  }
};

TEST_F(PasteWatcherTest, OwnPasteIsNotRecordedButACopyOfImageTextIs) {
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  const Clip older = add_text("first");
  add_text("second");
  const auto before = ids();

  EXPECT_EQ(paste(older.id, "\"copy\""), resolved("null"));
  watcher.tick();
  EXPECT_EQ(ids().size(), before.size());
  EXPECT_EQ(ids().front(), older.id);

  Clip image;
  image.id = state_->store->take_id();
  image.kind = ClipKind::image;
  image = insert_clip(*state_->store, image, {}, 100);
  update_enrichment(*state_->store, image.id, OcrChange{"seen in a picture"});
  EXPECT_EQ(call("copy_image_text", "{\"id\":" + std::to_string(image.id) + "}"), resolved("null"));
  watcher.tick();
  ASSERT_EQ(ids().size(), before.size() + 2);
  const auto newest = find_clip(*state_->store, ids().front());
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->text, "seen in a picture");
}

}  // namespace
}  // namespace tessary
