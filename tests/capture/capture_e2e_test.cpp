// Copies made by other applications on a real X desktop, taken by the
// clipboard watcher into a history database on disk, one tick at a time.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/emitter.h"
#include "capture/capture_context.h"
#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "history/images/image_clips.h"
#include "history/store.h"
#include "imaging/png_encode.h"
#include "platform/linux/linux_backend.h"
#include "prerequisite.h"
#include "temp_dir.h"
#include "x11_test_support.h"
#include "xclip_other_app.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using tessary::testing::ChildProcess;
using tessary::testing::eventually;

// Throws every event away, so this test reads its results only from the database file and the
// store.
class NullEmitter : public Emitter {
 public:
  void emit(std::string_view, std::string) override {}
};

// Tk programs for copies that offer more than one target. Tk starts slowly
// on a busy machine (seconds), so these get a longer wait than xclip.
// A browser-like copy: plain text and its HTML together.
constexpr const char* kTkTextAndHtml = R"(
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.clipboard_append(sys.argv[2], type='text/html')
root.mainloop()
)";

// A password manager's copy: the text and the hint not to keep it.
constexpr const char* kTkSecret = R"(
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.clipboard_append('secret', type='x-kde-passwordManagerHint')
root.mainloop()
)";

// One clips row as rows() reads it back. has_html records only whether the html column is NULL.
struct Row {
  std::string kind;
  std::string text;
  std::string file_paths;
  bool has_html = false;
};

class CaptureE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    auto backend = x11::LinuxBackend::create();
    ASSERT_TRUE(backend.ok()) << backend.error();
    backend_ = std::move(*backend);
    platform_ = backend_->platform();

    // The images folder is made before the store is built, so image clips have somewhere to be
    // written.
    fs::create_directories(dir_.path() / "images");
    auto db = Database::open(db_path());
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(init_history_schema(*db).ok());
    // The history starts empty, so every row seen later comes from a tick in this test.
    auto store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir_.path() / "images",
                                                dir_.path() / "icons", 0);
    state_ = std::make_unique<AppState>(std::move(store), Settings{}, dir_.path() / "settings.json", nullptr);
    // The recognition callback only records the path it is given, which lets the test check that
    // an image copy asks for recognition once. The other callbacks do nothing.
    context_ = std::make_unique<CaptureContext>(CaptureContext{
        *state_, emitter_, platform_, imaging_codec(), [](std::uint64_t, std::string) {},
        [this](fs::path image, std::uint64_t) { recognitions_.push_back(std::move(image)); },
        [](std::function<void()>) {}, {}, {}});
    other_ = std::make_unique<tessary::testing::XclipOtherApp>(*platform_.clipboard);
  }

  fs::path db_path() const { return dir_.path() / "history.sqlite"; }

  // The rows as another process reads the file, newest first.
  std::vector<Row> rows() {
    sqlite3* db = nullptr;
    // A separate SQLite connection on the file shows what was actually written to disk, not what
    // the store holds in memory.
    EXPECT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Rows are sorted newest first by copied_at, so rows()[0] is the latest capture.
    sqlite3_prepare_v2(db, "SELECT kind, text, file_paths, html IS NOT NULL FROM clips ORDER BY copied_at DESC", -1,
                       &st, nullptr);
    std::vector<Row> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto col = [&](int i) {
        const auto* t = sqlite3_column_text(st, i);
        // A NULL column becomes an empty string instead of being passed to the std::string
        // constructor.
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      out.push_back({col(0), col(1), col(2), sqlite3_column_int(st, 3) != 0});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  void tk_copy(const char* script, std::vector<std::string> args) {
    // The sequence number read before the child starts is the baseline, and any change from it
    // means the Tk program has taken the clipboard.
    const auto before = platform_.clipboard->sequence_number();
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = ChildProcess::start(argv);
    ASSERT_TRUE(child) << "python3 did not start";
    // The child is kept alive in owners_, because an X clipboard owner has to keep running in
    // order to serve its data.
    owners_.push_back(std::move(*child));
    ASSERT_TRUE(eventually([&] { return platform_.clipboard->sequence_number() != before; },
                           std::chrono::seconds(90)))
        << "the Tk program never took the clipboard";
  }

  tessary::testing::TempDir dir_;
  std::unique_ptr<x11::LinuxBackend> backend_;
  platform::Platform platform_;
  NullEmitter emitter_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<CaptureContext> context_;
  std::vector<fs::path> recognitions_;
  std::unique_ptr<tessary::testing::XclipOtherApp> other_;
  std::vector<ChildProcess> owners_;
};

TEST_F(CaptureE2eTest, EachCopyLandsAsItsClipWithinOneTickAndTheExcludedOneNever) {
  // This is copied before the watcher exists, so the first tick must treat it as already present
  // and store nothing.
  other_->copy_text("on the clipboard before the start");
  ClipboardWatcher watcher(*context_);
  watcher.tick();
  EXPECT_TRUE(rows().empty());

  other_->copy_text("plain words from xclip");
  watcher.tick();
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].kind, "text");
  EXPECT_EQ(rows()[0].text, "plain words from xclip");

  tk_copy(kTkTextAndHtml, {"bold words", "<b>bold words</b>"});
  watcher.tick();
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[0].kind, "text");
  EXPECT_EQ(rows()[0].text, "bold words");
  EXPECT_TRUE(rows()[0].has_html);
  // The row query leaves out the HTML itself, so it is loaded through the store using the newest
  // clip's id.
  EXPECT_EQ(load_rich_content(*state_->store, state_->store->history.snapshot()[0].id).html, "<b>bold words</b>");

  other_->copy_files({"/tmp/report final.pdf", "/srv/photos"});
  watcher.tick();
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_EQ(rows()[0].kind, "file");
  // The row text holds only the last path component of each file, joined by newlines, while the
  // clip keeps the full paths.
  EXPECT_EQ(rows()[0].text, "report final.pdf\nphotos");
  EXPECT_EQ(state_->store->history.snapshot()[0].file_paths,
            (std::vector<std::string>{"/tmp/report final.pdf", "/srv/photos"}));

  // A 5 by 4 image is 5 * 4 * 4 = 80 RGBA bytes, all set to 0x40.
  RgbaImage image{5, 4, std::vector<std::uint8_t>(5 * 4 * 4, 0x40)};
  const auto png = encode_png(image);
  ASSERT_TRUE(png.ok());
  other_->copy_png(*png);
  watcher.tick();
  ASSERT_EQ(rows().size(), 4u);
  EXPECT_EQ(rows()[0].kind, "image");
  const Clip newest = state_->store->history.snapshot()[0];
  EXPECT_EQ(newest.width, 5u);
  EXPECT_EQ(newest.height, 4u);
  EXPECT_TRUE(fs::exists(full_image_path(state_->store->images_dir, newest.id)));
  // The image copy hands exactly one path to recognition, which is the full image file named after
  // the new clip's id.
  ASSERT_EQ(recognitions_.size(), 1u);
  EXPECT_EQ(recognitions_[0], full_image_path(state_->store->images_dir, newest.id));

  // The hint target marks this copy as one not to keep. Two ticks show it is neither stored now
  // nor retried later, and no row holds its text.
  tk_copy(kTkSecret, {"correct horse battery staple"});
  watcher.tick();
  EXPECT_EQ(rows().size(), 4u);
  watcher.tick();
  EXPECT_EQ(rows().size(), 4u);
  for (const Row& row : rows()) EXPECT_EQ(row.text.find("horse"), std::string::npos);

  // The watcher goes on after the excluded change.
  other_->copy_text("after the secret");
  watcher.tick();
  ASSERT_EQ(rows().size(), 5u);
  EXPECT_EQ(rows()[0].text, "after the secret");
}

}  // namespace
}  // namespace tessary
