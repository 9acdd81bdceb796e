#pragma once
// Pastes over the fake platform: a target application, clips of each kind,
// and the log lines the paste writes.

#include <fstream>

#include "command_fixture.h"
#include "history/images/image_clips.h"
#include "imaging/png_encode.h"

namespace tessary::testing_support {

// A red and a half-transparent blue pixel.
inline std::vector<std::uint8_t> two_pixel_png() {
  RgbaImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  auto png = encode_png(image);
  EXPECT_TRUE(png.ok());
  return png.ok() ? *png : std::vector<std::uint8_t>{};
}

// A clipboard format as the tests name it.
inline std::string format_name(platform::FakeClipboard& clipboard, platform::FormatId id) {
  if (id == platform::kFormatUnicodeText) return "text";
  if (id == platform::kFormatFileDrop) return "files";
  if (id == platform::kFormatDibV5) return "dib";
  for (const char* name : {platform::kFormatNameRtf, platform::kFormatNameHtml, platform::kFormatNamePng}) {
    if (clipboard.id_of(std::string(name)) == id) return name;
  }
  return "format " + std::to_string(id);
}

class PasteTest : public CommandTest {
 protected:
  static constexpr platform::WindowHandle kTarget = 132456;

  void SetUp() override {
    CommandTest::SetUp();
    manage_state();
    backend_.windows.add_window({kTarget, u"Gedit", u"notes", 4242, 4243, false});
    panel_->set_visible(true);
  }

  Clip add_files(std::vector<std::string> paths) {
    Clip clip;
    clip.id = state_->store->take_id();
    clip.kind = ClipKind::file;
    clip.file_paths = std::move(paths);
    return insert_clip(*state_->store, std::move(clip), {}, 10'000);
  }

  // An image clip whose file holds `file_bytes` (none: no file at all).
  Clip add_image(std::optional<std::vector<std::uint8_t>> file_bytes) {
    Clip clip;
    clip.id = state_->store->take_id();
    clip.kind = ClipKind::image;
    clip.width = 2;
    clip.height = 1;
    if (file_bytes) {
      std::ofstream out(full_image_path(state_->store->images_dir, clip.id), std::ios::binary);
      out.write(reinterpret_cast<const char*>(file_bytes->data()), std::streamsize(file_bytes->size()));
    }
    return insert_clip(*state_->store, std::move(clip), {}, 10'000);
  }

  // Runs the command and returns its answer with what it logged.
  Answer paste(std::uint64_t id, const std::string& action_json = "null", std::string* log = nullptr) {
    ::testing::internal::CaptureStderr();
    Answer a = call("paste_clip", "{\"id\":" + std::to_string(id) + ",\"action\":" + action_json + "}");
    std::string err = ::testing::internal::GetCapturedStderr();
    if (log) *log = err;
    return a;
  }

  std::vector<platform::KeyInput> ctrl_v() {
    return {{platform::kVkControl, false}, {platform::kVkV, false}, {platform::kVkV, true},
            {platform::kVkControl, true}};
  }

  std::uint64_t front_id() { return ids().front(); }
};

}  // namespace tessary::testing_support
