/*
 * Plays another desktop application on a FakeClipboard. Each copy_ method encodes its input in the
 * byte layout such an application would place, then hands the whole set of formats to
 * copy_from_other_app in a single call. Each paste_ method reads one format back through contents
 * or paste_primary and decodes it. Text travels as UTF-16LE ending in one NUL unit, HTML through
 * the CF_HTML helpers, file lists as a drop-files block, RTF as NUL-terminated bytes and PNG as
 * raw bytes. The object keeps no state beyond the clipboard reference, so its calls may come in
 * any order.
 */
#include "fake_other_app.h"

#include "base/text.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"

namespace tessary::platform {
namespace {

// Builds the clipboard form of text: the UTF-16LE units followed by one NUL unit, so "hi" becomes
// the six bytes h,0,i,0,0,0.
FakeClipboard::Bytes text_units(std::string_view utf8) {
  FakeClipboard::Bytes bytes;
  append_utf16le(bytes, utf8_to_utf16(utf8));
  // The explicit length 1 matters: a view built from u"\0" alone would have length 0 and append no
  // terminator.
  append_utf16le(bytes, std::u16string_view(u"\0", 1));
  return bytes;
}

}  // namespace

void FakeOtherApp::copy_text(std::string_view utf8) {
  clipboard_.copy_from_other_app({{kFormatUnicodeText, text_units(utf8)}});
}

void FakeOtherApp::copy_html(std::string_view fragment) {
  clipboard_.copy_from_other_app({{std::string(kFormatNameHtml), cf_html_block(fragment)}});
}

void FakeOtherApp::copy_rtf(std::string_view rtf) {
  // RTF is stored as its own bytes plus one terminating zero byte, which paste_rtf strips again.
  FakeClipboard::Bytes bytes(rtf.begin(), rtf.end());
  bytes.push_back(0);
  clipboard_.copy_from_other_app({{std::string(kFormatNameRtf), bytes}});
}

void FakeOtherApp::copy_files(const std::vector<std::string>& paths) {
  clipboard_.copy_from_other_app({{kFormatFileDrop, drop_files_block(paths)}});
}

void FakeOtherApp::copy_png(std::span<const std::uint8_t> png) {
  clipboard_.copy_from_other_app({{std::string(kFormatNamePng), {png.begin(), png.end()}}});
}

// The secret is the same text as copy_text, offered in the same copy as an empty
// exclude-from-monitor format; only that format's presence carries the mark, since its data is
// empty.
void FakeOtherApp::copy_secret(std::string_view utf8) {
  clipboard_.copy_from_other_app({{kFormatUnicodeText, text_units(utf8)},
                                  {std::string(kFormatNameExcludeFromMonitor), {}}});
}

// The clipboard handles an owner going away; this object only forwards the event.
void FakeOtherApp::quit() { clipboard_.owner_quits(); }

void FakeOtherApp::select_text(std::string_view utf8) {
  clipboard_.select_in_other_app({{kFormatUnicodeText, text_units(utf8)}});
}

// An empty format set stands for a primary selection with nothing in it.
void FakeOtherApp::select_nothing() { clipboard_.select_in_other_app({}); }

namespace {

// A missing format passes through as nullopt; otherwise the units are cut at the first NUL,
// dropping the terminator and anything after it, and units with no NUL are kept whole.
std::optional<std::string> text_of(const std::optional<FakeClipboard::Bytes>& data) {
  if (!data) return std::nullopt;
  auto units = utf16le_units(*data);
  if (auto nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
  return utf16_to_utf8(units);
}

}  // namespace

std::optional<std::string> FakeOtherApp::paste_primary() {
  // Asks as kWindow, while sync_tool_reads_primary asks as kSyncTool, so the fake clipboard can
  // tell the two requestors apart.
  return text_of(clipboard_.paste_primary(kFormatUnicodeText, kWindow));
}

std::optional<std::string> FakeOtherApp::sync_tool_reads_primary() {
  return text_of(clipboard_.paste_primary(kFormatUnicodeText, kSyncTool));
}

std::optional<std::string> FakeOtherApp::paste_text() { return text_of(clipboard_.contents(kFormatUnicodeText)); }

std::optional<std::string> FakeOtherApp::paste_html() {
  auto data = clipboard_.contents(std::string(kFormatNameHtml));
  if (!data) return std::nullopt;
  return cf_html_fragment(*data);
}

std::optional<std::string> FakeOtherApp::paste_rtf() {
  auto data = clipboard_.contents(std::string(kFormatNameRtf));
  if (!data) return std::nullopt;
  // Every trailing zero byte is then removed, not just one, so an extra terminator added by a
  // writer does not show up in the text.
  std::string rtf(data->begin(), data->end());
  while (!rtf.empty() && rtf.back() == '\0') rtf.pop_back();
  return rtf;
}

std::optional<std::vector<std::string>> FakeOtherApp::paste_files() {
  auto data = clipboard_.contents(kFormatFileDrop);
  if (!data) return std::nullopt;
  return drop_files_paths(*data);
}

std::optional<std::vector<std::uint8_t>> FakeOtherApp::paste_png() {
  // PNG bytes come back exactly as stored, with no decoding.
  return clipboard_.contents(std::string(kFormatNamePng));
}

}  // namespace tessary::platform
