// The clipboard watcher next to the program's own writes: a paste is never
// taken as a copy, while the text that copy_image_text writes is; and a copy
// whose application quits is put back, with its formats, only when the
// watcher took it, never over a newer copy, and withdrawn with its clip.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/paste/clip_write.h"
#include "base/read_file.h"
#include "history/images/image_clips.h"
#include "capture/clipboard_watcher.h"
#include "clipboard/imaging_codec.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"
#include "paste_fixture.h"

namespace tessary {
namespace {

using platform::FakeClipboard;
using testing_support::format_name;
using testing_support::PasteTest;
using testing_support::resolved;
using testing_support::two_pixel_png;

struct Step {
  // hand_over, clear and quit are the clipboard owner's.
  enum Kind { copy, copy_secret, tick, remove_newest, hand_over, clear, quit } kind;
  std::string text;
};

class PasteWatcherTest : public PasteTest {
 protected:
  void run(const std::vector<Step>& steps, ClipboardWatcher& watcher) {
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::copy: copy_text(step.text); break;
        case Step::copy_secret: copy_secret(step.text); break;
        case Step::tick: watcher.tick(); break;
        case Step::remove_newest:
          ASSERT_FALSE(ids().empty());
          ASSERT_TRUE(call("delete_clip", "{\"id\":" + std::to_string(ids().front()) + "}").ok);
          break;
        case Step::hand_over: backend_.clipboard.owner_asks_handover(); break;
        case Step::clear: backend_.clipboard.owner_clears(); break;
        case Step::quit: backend_.clipboard.owner_quits(); break;
      }
    }
  }
  std::vector<std::string> clip_texts() {
    std::vector<std::string> out;
    for (const Clip& c : state_->store->history.snapshot()) out.push_back(c.text);
    return out;
  }
  std::uint64_t find_text_id(const std::string& text) {
    for (const Clip& c : state_->store->history.snapshot()) {
      if (c.text == text) return c.id;
    }
    ADD_FAILURE() << "no clip holds " << text;
    return 0;
  }

  // Wired as the program wires it: a lost copy is served by the paste's writer.
  CaptureContext context() {
    return CaptureContext{*state_,
                          app_->emitter(),
                          backend_.platform(),
                          imaging_codec(),
                          [this](std::uint64_t, std::string) {
                            if (between_store_and_standby) between_store_and_standby();
                          },
                          [](std::filesystem::path, std::uint64_t) {},
                          [](std::function<void()> job) { job(); },
                          [this](std::uint64_t clip_id, std::uint64_t since) {
                            return stand_by_clip(*state_, backend_.platform(), clip_id, since);
                          },
                          [this](std::uint64_t kept_for, std::uint64_t sequence) {
                            note_clip_served(*state_, backend_.platform(), kept_for, sequence);
                          }};
  }
  // Runs when a link is taken, after it is stored and before it is set
  // aside (link previews on).
  std::function<void()> between_store_and_standby;

  void copy_text(const std::string& text) {
    backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, utf16_block(text)}});
  }
  // A password manager's copy, marked as not for clipboard histories.
  void copy_secret(const std::string& text) {
    backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, utf16_block(text)},
                                            {std::string(platform::kFormatNameExcludeFromMonitor), {}}});
  }
  std::optional<std::string> clipboard_text() {
    auto data = backend_.clipboard.contents(platform::kFormatUnicodeText);
    if (!data) return std::nullopt;
    return utf16_block_text(*data);
  }
  std::vector<std::pair<std::uint64_t, std::int64_t>> order() {
    std::vector<std::pair<std::uint64_t, std::int64_t>> out;
    for (const Clip& c : state_->store->history.snapshot()) out.emplace_back(c.id, c.copied_at);
    return out;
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

// What happens, once the watcher runs, before the application holding the
// clipboard quits.

struct KeepCase {
  std::string name;
  std::optional<std::string> before_start;  // on the clipboard when the watcher starts
  std::vector<Step> steps;
  std::optional<std::string> served;  // what the clipboard then holds; nothing when absent
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class KeepAfterOwnerQuits : public PasteWatcherTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepAfterOwnerQuits, ServesOnlyTheLastCopyItTook) {
  const KeepCase& c = GetParam();
  if (c.before_start) copy_text(*c.before_start);
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  run(c.steps, watcher);
  const auto before = order();

  backend_.clipboard.owner_quits();
  const std::uint64_t emptied = backend_.clipboard.sequence_number();
  watcher.tick();
  EXPECT_EQ(clipboard_text(), c.served);
  if (c.served) {
    // The program's own serving, withdrawn with its clip.
    const auto served = state_->served_clip.snapshot();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->sequence, backend_.clipboard.sequence_number());
  } else {
    EXPECT_TRUE(backend_.clipboard.formats().empty());
    EXPECT_EQ(backend_.clipboard.sequence_number(), emptied);
  }
  // Served or not, nothing is taken again and nothing moves.
  watcher.tick();
  watcher.tick();
  EXPECT_EQ(order(), before);
  EXPECT_EQ(watcher.last_seen_sequence(), backend_.clipboard.sequence_number());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAfterOwnerQuits,
    ::testing::Values(
        KeepCase{"taken", {}, {{Step::copy, "a line from the terminal"}, {Step::tick, ""}}, "a line from the terminal"},
        KeepCase{"taken_again_as_an_older_entry",
                 {},
                 {{Step::copy, "again"}, {Step::tick, ""}, {Step::copy, "other"}, {Step::tick, ""},
                  {Step::copy, "again"}, {Step::tick, ""}},
                 "again"},
        KeepCase{"password_manager_hint",
                 {},
                 {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy_secret, "hunter2"}, {Step::tick, ""}},
                 std::nullopt},
        KeepCase{"blank",
                 {},
                 {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy, " \t\n"}, {Step::tick, ""}},
                 std::nullopt},
        // Copied and gone between two looks: the older entry is not what it held.
        KeepCase{"never_looked_at", {}, {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy, "unseen"}},
                 std::nullopt},
        KeepCase{"there_before_the_start", "before the start", {{Step::tick, ""}}, std::nullopt},
        KeepCase{"entry_deleted",
                 {},
                 {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy, "deleted"}, {Step::tick, ""},
                  {Step::remove_newest, ""}},
                 std::nullopt}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

// What another application gets when it pastes the format: the text, the
// RTF without its final zero, the HTML fragment, the paths, the PNG's pixels.
std::string pasted(FakeClipboard& clipboard, platform::FormatId id) {
  auto data = clipboard.contents(id);
  if (!data) return "<absent>";
  const std::string name = format_name(clipboard, id);
  if (name == "text") return utf16_block_text(*data);
  if (name == "files") {
    std::string joined;
    for (const std::string& path : drop_files_paths(*data)) joined += path + "\n";
    return joined;
  }
  if (name == platform::kFormatNameHtml) return cf_html_fragment(*data).value_or("<no fragment>");
  if (name == platform::kFormatNamePng) {
    auto image = imaging_codec().decode(*data);
    if (!image) return "<undecodable>";
    return std::to_string(image->width) + "x" + std::to_string(image->height) + ":" +
           std::string(image->rgba.begin(), image->rgba.end());
  }
  std::string bytes(data->begin(), data->end());
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

struct FormatsCase {
  std::string name;
  std::vector<FakeClipboard::Entry> copied;
  std::set<std::string> served;
};

void PrintTo(const FormatsCase& c, std::ostream* os) { *os << c.name; }

class KeepFormats : public PasteWatcherTest, public ::testing::WithParamInterface<FormatsCase> {};

TEST_P(KeepFormats, TheServedCopyHasTheFormatsItWasKeptWith) {
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  backend_.clipboard.copy_from_other_app(GetParam().copied);
  watcher.tick();
  ASSERT_EQ(ids().size(), 1u);
  std::map<platform::FormatId, std::string> copied;
  for (platform::FormatId id : backend_.clipboard.formats()) copied[id] = pasted(backend_.clipboard, id);

  backend_.clipboard.owner_quits();
  watcher.tick();
  std::set<std::string> served;
  for (platform::FormatId id : backend_.clipboard.formats()) {
    served.insert(format_name(backend_.clipboard, id));
    if (copied.count(id)) {
      EXPECT_EQ(pasted(backend_.clipboard, id), copied[id]) << format_name(backend_.clipboard, id);
    }
  }
  EXPECT_EQ(served, GetParam().served);
  EXPECT_EQ(ids().size(), 1u);
}

FakeClipboard::Entry rtf_entry(const std::string& rtf) {
  FakeClipboard::Bytes bytes(rtf.begin(), rtf.end());
  bytes.push_back(0);
  return {std::string(platform::kFormatNameRtf), bytes};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KeepFormats,
    ::testing::Values(
        FormatsCase{"rich_text",
                    {{platform::kFormatUnicodeText, utf16_block("bold words")},
                     rtf_entry("{\\rtf1 \\b bold words}"),
                     {std::string(platform::kFormatNameHtml), cf_html_block("<b>bold words</b>")}},
                    {"text", "Rich Text Format", "HTML Format"}},
        // Programs that paste text only get the paths, as the file manager offered them.
        FormatsCase{"files",
                    {{platform::kFormatFileDrop, drop_files_block({"/home/me/a.txt", "/home/me/caf\u00e9 b.txt"})},
                     {platform::kFormatUnicodeText, utf16_block("/home/me/a.txt\n/home/me/caf\u00e9 b.txt")}},
                    {"files", "text"}},
        FormatsCase{"image",
                    {{std::string(platform::kFormatNamePng), two_pixel_png()}},
                    {"dib", "PNG"}}),
    [](const ::testing::TestParamInfo<FormatsCase>& info) { return info.param.name; });

// After a served copy, the next application's copy is taken and, when that
// one quits in turn, served in its place.
TEST_F(PasteWatcherTest, ACopyAfterAServedOneIsTakenAndKeptInTurn) {
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  copy_text("first");
  watcher.tick();
  backend_.clipboard.owner_quits();
  watcher.tick();
  ASSERT_EQ(clipboard_text(), "first");

  copy_text("second");
  watcher.tick();
  ASSERT_EQ(ids().size(), 2u);
  backend_.clipboard.owner_quits();
  watcher.tick();
  EXPECT_EQ(clipboard_text(), "second");
  EXPECT_EQ(ids().size(), 2u);
}

// A kept image is served from its stored PNG: nothing is read or decoded
// until a program asks, and then the PNG comes as stored.
TEST_F(PasteWatcherTest, AKeptImageIsReadFromItsFileOnlyWhenAskedFor) {
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  backend_.clipboard.copy_from_other_app({{std::string(platform::kFormatNamePng), two_pixel_png()}});
  watcher.tick();
  ASSERT_EQ(ids().size(), 1u);
  backend_.clipboard.owner_quits();
  watcher.tick();

  const platform::FormatId png = backend_.clipboard.id_of(std::string(platform::kFormatNamePng));
  EXPECT_EQ(backend_.clipboard.unrendered(), (std::set<platform::FormatId>{platform::kFormatDibV5, png}));
  auto stored = read_file_bytes(full_image_path(state_->store->images_dir, ids().front()));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(backend_.clipboard.contents(png), *stored);
  auto dib = backend_.clipboard.contents(platform::kFormatDibV5);
  ASSERT_TRUE(dib);
  auto pixels = imaging_codec().decode_dib(*dib);
  ASSERT_TRUE(pixels.ok());
  EXPECT_EQ(pixels->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

// The application that owns the clipboard asks, as it quits, to have its copy
// kept (the clipboard-manager handover of GTK and Qt programs), then clears
// it as it goes (GTK 3 does, GIMP among them).
struct HandoverCase {
  std::string name;
  std::vector<Step> steps;  // the handover is asked for after these
  std::vector<Step> after;  // between the asking and the watcher's next look
  bool kept;
};

void PrintTo(const HandoverCase& c, std::ostream* os) { *os << c.name; }

class Handover : public PasteWatcherTest, public ::testing::WithParamInterface<HandoverCase> {};

TEST_P(Handover, KeepsOnlyTheCopyItTookAndAnswersAtOnce) {
  const HandoverCase& c = GetParam();
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  run(c.steps, watcher);
  const std::optional<std::string> held = clipboard_text();
  backend_.clipboard.owner_asks_handover();
  run(c.after, watcher);
  watcher.tick();
  EXPECT_EQ(backend_.clipboard.handover_answers(), std::vector<bool>{c.kept});
  EXPECT_FALSE(backend_.clipboard.handover_request());
  // Answering takes nothing from the application: it still serves its copy.
  EXPECT_EQ(clipboard_text(), c.after.empty() ? held : std::optional<std::string>("newer"));
  const auto before = order();
  backend_.clipboard.owner_clears_and_quits();
  watcher.tick();
  if (c.kept) {
    // Back the moment it went, as the program's own: nothing is taken again.
    EXPECT_EQ(clipboard_text(), held);
    watcher.tick();
    EXPECT_EQ(order(), before);
  } else {
    // Refused: what the application cleared stays cleared.
    EXPECT_TRUE(backend_.clipboard.formats().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Handover,
    ::testing::Values(
        HandoverCase{"taken", {{Step::copy, "from the editor"}, {Step::tick, ""}}, {}, true},
        // Copied and quit within one interval: read while the application waits.
        HandoverCase{"not_looked_at_yet", {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy, "quick"}}, {}, true},
        HandoverCase{"password_manager_hint",
                     {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy_secret, "hunter2"}},
                     {},
                     false},
        HandoverCase{"blank", {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy, "  "}}, {}, false},
        HandoverCase{"entry_deleted",
                     {{Step::copy, "older"}, {Step::tick, ""}, {Step::copy, "gone"}, {Step::tick, ""},
                      {Step::remove_newest, ""}},
                     {},
                     false},
        // Another copy after the asking: the asking application no longer holds the clipboard.
        HandoverCase{"newer_copy", {{Step::copy, "asked"}, {Step::tick, ""}}, {{Step::copy, "newer"}}, false}),
    [](const ::testing::TestParamInfo<HandoverCase>& info) { return info.param.name; });

// Every copy whose application quits gets one line: served again, or why
// not; however late the quit comes after its clear.
struct QuitLogCase {
  std::string name;
  std::vector<Step> steps;  // "mine" copied and taken first
  std::optional<std::string> served;
  std::string said;  // exactly once
};

void PrintTo(const QuitLogCase& c, std::ostream* os) { *os << c.name; }

class QuitLog : public PasteWatcherTest, public ::testing::WithParamInterface<QuitLogCase> {};

TEST_P(QuitLog, SaysOnceWhetherTheCopyIsServedAgain) {
  const QuitLogCase& c = GetParam();
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  copy_text("older");
  watcher.tick();
  ::testing::internal::CaptureStderr();
  copy_text("mine");
  watcher.tick();
  run(c.steps, watcher);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(clipboard_text(), c.served);
  const std::size_t at = log.find(c.said);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(c.said, at + 1), std::string::npos) << "said twice:\n" << log;
  EXPECT_EQ(log.find("another program copied first"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitLog,
    ::testing::Values(
        QuitLogCase{"goes", {{Step::quit, ""}, {Step::tick, ""}}, "mine", "is served again: the application that held it quit"},
        // GTK 3's exit, its going seen a look after its clear.
        QuitLogCase{"hands_over_clears_and_goes_later",
                    {{Step::hand_over, ""}, {Step::tick, ""}, {Step::clear, ""}, {Step::tick, ""}, {Step::tick, ""},
                     {Step::quit, ""}, {Step::tick, ""}},
                    "mine",
                    "is served again: the application that held it quit"},
        QuitLogCase{"deleted_then_goes",
                    {{Step::remove_newest, ""}, {Step::quit, ""}, {Step::tick, ""}},
                    std::nullopt,
                    "its copy is not served again: it was deleted"},
        QuitLogCase{"deleted_then_hands_over_clears_and_goes",
                    {{Step::remove_newest, ""}, {Step::hand_over, ""}, {Step::tick, ""}, {Step::clear, ""},
                     {Step::tick, ""}, {Step::quit, ""}, {Step::tick, ""}},
                    std::nullopt,
                    "its copy is not served again: it was deleted"},
        QuitLogCase{"password_manager_hands_over_and_goes",
                    {{Step::copy_secret, "hunter2"}, {Step::tick, ""}, {Step::hand_over, ""}, {Step::tick, ""},
                     {Step::quit, ""}, {Step::tick, ""}},
                    std::nullopt,
                    "its copy is not served again: a password manager marked it"}),
    [](const ::testing::TestParamInfo<QuitLogCase>& info) { return info.param.name; });

// What is set aside is the copy just taken, whatever the history holds by
// the time it is: a screenshot may have come to the front, or the user may
// have deleted the copy already. Never a deleted clip, never another one.
struct BetweenCase {
  std::string name;
  bool delete_it;  // else a screenshot comes to the front
  std::optional<std::string> served;
};

void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class BetweenStoreAndStandby : public PasteWatcherTest, public ::testing::WithParamInterface<BetweenCase> {};

TEST_P(BetweenStoreAndStandby, TheCopyJustTakenIsSetAsideOrNothing) {
  const BetweenCase& c = GetParam();
  state_->settings.with([](auto& s) { s.link_previews = true; });
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  copy_text("older");
  watcher.tick();
  const std::string link = "https://example.com/copied";
  between_store_and_standby = [&] {
    if (c.delete_it) {
      ASSERT_TRUE(call("delete_clip", "{\"id\":" + std::to_string(find_text_id(link)) + "}").ok);
    } else {
      add_text("a screenshot meanwhile");
    }
  };
  copy_text(link);
  watcher.tick();
  between_store_and_standby = nullptr;
  backend_.clipboard.owner_asks_handover();
  watcher.tick();
  EXPECT_EQ(backend_.clipboard.handover_answers(), std::vector<bool>{c.served.has_value()});
  backend_.clipboard.owner_quits();
  watcher.tick();
  EXPECT_EQ(clipboard_text(), c.served);
}

INSTANTIATE_TEST_SUITE_P(Cases, BetweenStoreAndStandby,
                         ::testing::Values(BetweenCase{"screenshot", false, "https://example.com/copied"},
                                           BetweenCase{"deleted", true, std::nullopt}),
                         [](const ::testing::TestParamInfo<BetweenCase>& info) { return info.param.name; });

// A standby lands only on the clipboard its owner left: once anyone copied
// after the watcher's last look, the older copy cannot be set aside for it,
// and the newer copy's owner quitting does not bring the older one back.
TEST_F(PasteWatcherTest, AStandbyNeverReplacesANewerCopy) {
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  copy_text("kept");
  const std::uint64_t kept_at = backend_.clipboard.sequence_number();
  watcher.tick();
  ASSERT_EQ(backend_.clipboard.standby_for(), kept_at);
  copy_text("newer");
  EXPECT_FALSE(backend_.clipboard.standby_for());

  const std::optional<Clip> clip = find_clip(*state_->store, ids().front());
  ASSERT_TRUE(clip);
  EXPECT_FALSE(stand_by_clip(*state_, backend_.platform(), clip->id, kept_at));
  EXPECT_EQ(clipboard_text(), "newer");
  backend_.clipboard.owner_quits();
  watcher.tick();
  EXPECT_TRUE(backend_.clipboard.formats().empty());
  EXPECT_FALSE(state_->served_clip.snapshot());
  EXPECT_EQ(clip_texts(), (std::vector<std::string>{"kept"}));
}

// A clip put back after its application quit is withdrawn from the
// clipboard with the clip, after the command answered; a copy made since,
// or another clip, stays.
struct WithdrawCase {
  std::string name;
  std::string command;
  bool delete_other;      // delete_clip names an older clip, not the served one
  bool copy_after_serve;  // another application copies once it is served
  bool withdrawn;
};

void PrintTo(const WithdrawCase& c, std::ostream* os) { *os << c.name; }

class WithdrawTest : public PasteWatcherTest {
 protected:
  // "token-1234" copied, taken, and put back once its application quit.
  std::uint64_t serve_token(ClipboardWatcher& watcher) {
    copy_text("older");
    watcher.tick();
    copy_text("token-1234");
    watcher.tick();
    backend_.clipboard.owner_quits();
    watcher.tick();
    EXPECT_EQ(clipboard_text(), "token-1234");
    return find_text_id("token-1234");
  }
  static std::string args_for(const std::string& command, std::uint64_t id) {
    return command == "delete_clip" ? "{\"id\":" + std::to_string(id) + "}" : "{}";
  }
  static std::string how(const std::string& command) {
    return command == "delete_clip" ? "deleted" : "cleared";
  }
};

class Withdraw : public WithdrawTest, public ::testing::WithParamInterface<WithdrawCase> {};

TEST_P(Withdraw, TheServedClipLeavesTheClipboardWithTheHistory) {
  const WithdrawCase& c = GetParam();
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  const std::uint64_t token = serve_token(watcher);
  if (c.copy_after_serve) {
    copy_text("newer");
    watcher.tick();
  }
  const std::uint64_t victim = c.delete_other ? ids().back() : token;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(call(c.command, args_for(c.command, victim)).ok);
  wait_for_clipboard_jobs();
  const std::string log = ::testing::internal::GetCapturedStderr();

  if (c.withdrawn) {
    EXPECT_TRUE(backend_.clipboard.formats().empty());
    // Giving it up is the program's own change: not taken as a copy.
    EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
    EXPECT_NE(log.find("clip " + std::to_string(token) + " taken off the clipboard after it was " + how(c.command)),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("token-1234"), std::string::npos) << log;
  } else {
    EXPECT_EQ(clipboard_text(), c.copy_after_serve ? "newer" : "token-1234");
    EXPECT_EQ(log.find("off the clipboard"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Withdraw,
    ::testing::Values(WithdrawCase{"deleted", "delete_clip", false, false, true},
                      WithdrawCase{"cleared", "clear_history", false, false, true},
                      WithdrawCase{"another_clip_deleted", "delete_clip", true, false, false},
                      WithdrawCase{"copied_over_then_cleared", "clear_history", false, true, false}),
    [](const ::testing::TestParamInfo<WithdrawCase>& info) { return info.param.name; });

// A withdrawal runs after the clearing: a clip copied after that, and put
// back before the withdrawal ran, stays on the clipboard.
TEST_F(WithdrawTest, AClipServedAfterTheClearingStays) {
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  serve_token(watcher);
  std::promise<void> go;
  asio::post(app_->runtime().ordered_executor(), [ready = go.get_future().share()] { ready.wait(); });
  ASSERT_TRUE(call("clear_history").ok);

  copy_text("fresh");
  watcher.tick();
  backend_.clipboard.owner_quits();
  watcher.tick();
  ASSERT_EQ(clipboard_text(), "fresh");
  go.set_value();
  wait_for_clipboard_jobs();
  EXPECT_EQ(clipboard_text(), "fresh");
}

// The panel never waits on the clipboard: with a paste holding the program's
// own writes, or the clipboard held elsewhere, delete and clear answer and
// announce the list at once, and the clip leaves the clipboard once it is free.
struct BusyCase {
  std::string name;
  std::string command;
  bool paste_holds_own_write;  // else the clipboard is held elsewhere
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class WithdrawWhileBusy : public WithdrawTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(WithdrawWhileBusy, TheCommandAnswersFirst) {
  const BusyCase& c = GetParam();
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  const std::uint64_t token = serve_token(watcher);

  // Let go only once the command answered; a command that waits for it
  // gets it after 30 s, and fails below.
  std::promise<void> free;
  std::shared_future<void> freed = free.get_future().share();
  std::thread paste;
  if (c.paste_holds_own_write) {
    std::promise<void> holding;
    paste = std::thread([this, freed, &holding] {
      auto own = state_->own_write.lock();
      holding.set_value();
      freed.wait_for(std::chrono::seconds(30));
    });
    holding.get_future().wait();
  } else {
    backend_.clipboard.set_open_blocked(true);
    backend_.sleeper.on_sleep([this, freed] {
      freed.wait_for(std::chrono::seconds(30));
      backend_.clipboard.set_open_blocked(false);
    });
  }

  host_->events().clear();
  ::testing::internal::CaptureStderr();
  auto reply = invoke(c.command, args_for(c.command, token));
  EXPECT_EQ(reply->answers(), (std::vector<testing_support::Answer>{resolved("null")}));
  EXPECT_EQ(host_->events().names(), (std::vector<std::string>{"clipboard-updated"}));
  EXPECT_EQ(clipboard_text(), "token-1234");

  free.set_value();
  if (paste.joinable()) paste.join();
  wait_for_clipboard_jobs();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(backend_.clipboard.formats().empty());
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
  EXPECT_NE(log.find("clip " + std::to_string(token) + " taken off the clipboard after it was " + how(c.command)),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithdrawWhileBusy,
    ::testing::Values(BusyCase{"delete_behind_a_paste", "delete_clip", true},
                      BusyCase{"clear_behind_a_paste", "clear_history", true},
                      BusyCase{"delete_while_held_elsewhere", "delete_clip", false},
                      BusyCase{"clear_while_held_elsewhere", "clear_history", false}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return info.param.name; });

// A withdrawal that fails says so in the log: which clip and why, never
// what it held; the clipboard then stays as it was.
struct FailedCase {
  std::string name;
  std::string command;
  void (*fault)(FakeClipboard&);
  std::string why;
};

void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

class WithdrawFails : public WithdrawTest, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(WithdrawFails, TheLogSaysWhichClipAndWhy) {
  const FailedCase& c = GetParam();
  CaptureContext ctx = context();
  ClipboardWatcher watcher(ctx);
  const std::uint64_t token = serve_token(watcher);
  c.fault(backend_.clipboard);

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(call(c.command, args_for(c.command, token)).ok);
  wait_for_clipboard_jobs();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("clip " + std::to_string(token) + " not taken off the clipboard after it was " +
                     how(c.command) + ": " + c.why),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("token-1234"), std::string::npos) << log;
  EXPECT_EQ(clipboard_text(), "token-1234");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithdrawFails,
    ::testing::Values(FailedCase{"held_elsewhere", "delete_clip",
                                 [](FakeClipboard& cb) { cb.set_open_blocked(true); },
                                 "the clipboard stayed held elsewhere"},
                      FailedCase{"refused", "clear_history", [](FakeClipboard& cb) { cb.fail_empty(true); },
                                 "the clipboard refused to be given up"}),
    [](const ::testing::TestParamInfo<FailedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessary
