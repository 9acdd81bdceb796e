// A paste on a real X desktop: another application copies with xclip, the
// panel records it as the paste target, and paste_clip puts an older clip back
// into its text field. The Tk client prints its field whenever it changes.
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "command_fixture.h"
#include "app/panel/panel_window.h"
#include "platform/linux/linux_backend.h"
#include "prerequisite.h"
#include "x11_test_support.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using tessary::testing::ChildProcess;
using tessary::testing::eventually;
using tessary::testing::kTkField;
using testing_support::RecordingReply;

class PasteDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    auto b = x11::LinuxBackend::create();
    ASSERT_TRUE(b) << b.error();
    backend_ = std::move(*b);
    p_ = backend_->platform();

    dir_ = std::filesystem::path(::testing::TempDir()) / ("paste-e2e-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "images");
    auto db = Database::open(dir_ / "history.sqlite");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(init_history_schema(*db).ok());
    auto store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir_ / "images",
                                                dir_ / "icons", 0);
    state_ = std::make_shared<AppState>(std::move(store), Settings{}, dir_ / "settings.json", nullptr);
    host_ = std::make_shared<FakeHost>();
    app_ = std::make_unique<App>(host_, p_);
    ASSERT_TRUE(app_->manage(state_));
    context_ = std::make_unique<CaptureContext>(CaptureContext{
        *state_, app_->emitter(), p_, imaging_codec(), [](std::uint64_t, std::string) {},
        [](std::filesystem::path, std::uint64_t) {}, [](std::function<void()>) {}, {}, {}});
    watcher_ = std::make_unique<ClipboardWatcher>(*context_);
  }
  void TearDown() override {
    children_.clear();
    app_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // A Tk window with a focused text field, once it is in front.
  platform::WindowHandle start_field(const std::string& cls) {
    auto child = ChildProcess::start({"python3", "-c", kTkField, cls, cls});
    EXPECT_TRUE(child);
    if (!child) return 0;
    children_.push_back(std::move(*child));
    platform::WindowHandle found = 0;
    eventually(
        [&] {
          found = p_.windows->foreground_window();
          return found != 0 && p_.windows->class_name(found) == utf8_to_utf16(cls);
        },
        15s);
    return p_.windows->class_name(found) == utf8_to_utf16(cls) ? found : 0;
  }

  // Another application copies; the watcher takes it in.
  void copy_elsewhere(const std::string& text) {
    const std::size_t before = state_->store->history.with([](const auto& h) { return h.size(); });
    auto xclip = tessary::testing::xclip_copy("UTF8_STRING", text);
    ASSERT_TRUE(xclip);
    xclips_.push_back(std::move(*xclip));
    ASSERT_TRUE(eventually(
        [&] {
          watcher_->tick();
          return state_->store->history.with([](const auto& h) { return h.size(); }) == before + 1;
        },
        10s));
  }

  std::vector<Clip> history() { return state_->store->history.snapshot(); }

  std::unique_ptr<x11::LinuxBackend> backend_;
  platform::Platform p_;
  std::filesystem::path dir_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<FakeHost> host_;
  std::unique_ptr<App> app_;
  std::unique_ptr<CaptureContext> context_;
  std::unique_ptr<ClipboardWatcher> watcher_;
  std::vector<ChildProcess> xclips_;
  std::vector<ChildProcess> children_;
};

TEST_F(PasteDesktopTest, OlderClipArrivesInTheTargetAndIsNotCopiedAgain) {
  const platform::WindowHandle target = start_field("Tessarytarget");
  ASSERT_NE(target, 0u);
  ASSERT_TRUE(children_.back().read_until("field:|", 5s));

  copy_elsewhere("first copy \xE2\x9C\x93");
  copy_elsewhere("second copy");
  const std::uint64_t first_id = history().back().id;
  ASSERT_EQ(history().front().text, "second copy");

  // The shortcut shows the panel over the target, which becomes the paste
  // target; another window then holds the focus in the panel's place.
  show_panel(*app_);
  ASSERT_EQ(state_->paste_target.snapshot(), Focus{target});
  ASSERT_NE(start_field("Tessarypanel"), 0u);

  auto reply = std::make_shared<RecordingReply>();
  ASSERT_TRUE(dispatch_invoke(*app_, CommandInvoke{"paste_clip", "{\"id\":" + std::to_string(first_id) + "}",
                                                   "main", reply}));
  EXPECT_EQ(reply->wait(), testing_support::resolved("null"));

  EXPECT_TRUE(children_.front().read_until("field:first copy \xE2\x9C\x93|", 10s));
  EXPECT_EQ(p_.windows->foreground_window(), target);
  EXPECT_FALSE(host_->fake_window("main")->visible());
  ASSERT_EQ(history().size(), 2u);
  EXPECT_EQ(history().front().id, first_id);

  // The watcher sees the change and knows it as the program's own.
  for (int i = 0; i < 5; ++i) {
    watcher_->tick();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(watcher_->last_seen_sequence(), p_.clipboard->sequence_number());
  EXPECT_EQ(history().size(), 2u);
  EXPECT_EQ(history().front().id, first_id);
}

}  // namespace
}  // namespace tessary
