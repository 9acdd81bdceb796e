/*
 * Fixture for clipboard watcher tests. SetUp opens the store and moves it into an AppState. It
 * registers an editor, the taskbar and the program's own panel, puts the editor in front, and
 * builds a CaptureContext whose preview and recognition callbacks append to vectors the tests
 * inspect. The watcher is built lazily by watcher(), so a test can change settings or the
 * clipboard first. TearDown drops the context before the state it refers to.
 */
#pragma once
// A watcher over the fake platform, a real store in a temporary folder and
// recorded enrichment starts.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../history/store_fixture.h"
#include "capture/capture_context.h"
#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "formats/utf16_bytes.h"
#include "platform/fake/fake_platform.h"

namespace tessary::testing_support {

class WatcherTest : public StoreTest {
 protected:
  static constexpr platform::WindowHandle kEditor = 42;
  static constexpr platform::WindowHandle kTaskbar = 43;
  static constexpr platform::WindowHandle kOwnPanel = 44;
  static constexpr std::uint32_t kEditorPid = 500;

  void SetUp() override {
    StoreTest::SetUp();
    open_store();
    state_ = std::make_unique<AppState>(std::move(store_), Settings{}, dir_ / "settings.json", nullptr);
    // The current process is 1000, the same as kOwnPanel's, so that window counts as the program's
    // own.
    backend_.windows.set_current(1000, 1001);
    backend_.windows.add_window({kEditor, u"Editor", u"notes", kEditorPid, 501, false});
    backend_.windows.add_window({kTaskbar, u"Shell_TrayWnd", u"", 600, 601, false});
    backend_.windows.add_window({kOwnPanel, u"Tessary", u"Tessary", 1000, 1001, false});
    backend_.processes.add_process(kEditorPid, u"/usr/bin/gedit");
    backend_.windows.activate(kEditor);
    // The posting callback discards its function, so nothing posted through it runs.
    context_ = std::make_unique<CaptureContext>(CaptureContext{
        *state_, emitter_, backend_.platform(), imaging_codec(),
        [this](std::uint64_t id, std::string url) { previews_.emplace_back(id, std::move(url)); },
        [this](std::filesystem::path image, std::uint64_t id) { recognitions_.emplace_back(image, id); },
        [](std::function<void()>) {}, {}, {}});
  }
  void TearDown() override {
    context_.reset();
    state_.reset();
    StoreTest::TearDown();
  }

  ClipboardWatcher& watcher() {
    if (!watcher_) watcher_ = std::make_unique<ClipboardWatcher>(*context_);
    return *watcher_;
  }

  // Adds a two-byte NUL terminator after the UTF-16LE units before placing them as another
  // application's copy.
  void copy_text(std::u16string text) {
    std::vector<std::uint8_t> bytes;
    append_utf16le(bytes, text);
    bytes.push_back(0);
    bytes.push_back(0);
    backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, bytes}});
  }

  std::vector<Clip> history() { return state_->store->history.snapshot(); }
  // The settings lock is held while change runs and is released when settings goes out of scope.
  void set(void (*change)(Settings&)) {
    auto settings = state_->settings.lock();
    change(*settings);
  }

  platform::FakeBackend backend_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<CaptureContext> context_;
  std::unique_ptr<ClipboardWatcher> watcher_;
  std::vector<std::pair<std::uint64_t, std::string>> previews_;
  std::vector<std::pair<std::filesystem::path, std::uint64_t>> recognitions_;
  RecordingEmitter emitter_;
};

}  // namespace tessary::testing_support
