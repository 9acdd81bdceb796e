/*
 * Plays another X application for the clipboard contract tests: it starts xclip or a small Tk
 * program as child processes that own CLIPBOARD or PRIMARY, and reads the selections back through
 * xclip or a paste window of its own. Every clipboard copy goes through own(), which keeps the
 * child in owners_ and waits until ours_ shows a new sequence number and the target reads back as
 * expected. quit() then kills the latest owner and waits for one more change. File lists are
 * percent-encoded on the way in and decoded on the way out by the two local helpers.
 */
#include "xclip_other_app.h"

#include <gtest/gtest.h>

#include "x11_test_support.h"
// Last: Xlib's macros clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tessary::testing {
namespace {

// Written here rather than taken from the backend, so that a fault in the
// backend's own coding cannot hide itself.
std::string uri_of(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      // High nibble first, then low nibble: a space (32) gives '2' then '0'.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string path_of(std::string uri) {
  // Anything that is not a file URI gives an empty path, not a failure.
  if (uri.rfind("file://", 0) != 0) return {};
  uri.erase(0, 7);
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      // The two characters after '%' are read as one hex byte, and the loop then skips past them.
      out.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(uri[i]);
    }
  }
  return out;
}

constexpr const char* kTkOwner = R"(
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.clipboard_append('secret', type='x-kde-passwordManagerHint')
root.mainloop()
)";

}  // namespace

void XclipOtherApp::own(std::vector<std::string> argv, std::string_view data, const std::string& target,
                        std::string_view expected) {
  // Taken before the child starts, so a change that was counted earlier cannot satisfy the wait
  // below.
  const auto before = ours_.sequence_number();
  auto child = ChildProcess::start(argv, std::string(data));
  ASSERT_TRUE(child) << argv[0] << " did not start";
  // The child stays alive in owners_ for the rest of the test, so quit() can end the latest owner
  // later.
  owners_.push_back(std::move(*child));
  // Tk takes seconds to start on a busy machine.
  bool held = eventually(
      [&] {
        // Both conditions must hold: the change was counted on our side and the target reads back
        // the expected bytes.
        if (ours_.sequence_number() == before) return false;
        auto now = xclip_paste(target);
        return now && *now == expected;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(held) << argv[0] << " never took the clipboard";
}

void XclipOtherApp::copy_text(std::string_view utf8) {
  own({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"}, utf8, "UTF8_STRING", utf8);
}

void XclipOtherApp::copy_html(std::string_view fragment) {
  own({"xclip", "-quiet", "-selection", "clipboard", "-t", "text/html", "-i"}, fragment, "text/html", fragment);
}

void XclipOtherApp::copy_rtf(std::string_view rtf) {
  own({"xclip", "-quiet", "-selection", "clipboard", "-t", "text/rtf", "-i"}, rtf, "text/rtf", rtf);
}

void XclipOtherApp::copy_files(const std::vector<std::string>& paths) {
  std::string list;
  for (const auto& p : paths) list += uri_of(p) + "\r\n";
  own({"xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"}, list, "text/uri-list", list);
}

void XclipOtherApp::copy_png(std::span<const std::uint8_t> png) {
  std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  own({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"}, bytes, "image/png", bytes);
}

void XclipOtherApp::copy_secret(std::string_view utf8) {
  // The text goes to the Tk script as its first argument and nothing goes on stdin. The wait
  // checks the hint target, whose fixed value only this owner offers.
  own({"python3", "-c", kTkOwner, std::string(utf8)}, "", "x-kde-passwordManagerHint", "secret");
}

void XclipOtherApp::quit() {
  ASSERT_FALSE(owners_.empty()) << "nobody copied";
  const auto before = ours_.sequence_number();
  // The latest owner is ended first, so successive quit() calls unwind the owners in reverse order
  // of copying.
  owners_.back().kill_now();
  owners_.pop_back();
  // The owner's exit must show up as a new sequence number on our side, or the test fails here.
  ASSERT_TRUE(eventually([&] { return ours_.sequence_number() != before; }, std::chrono::seconds(30)))
      << "the owner's going was never counted";
}

void XclipOtherApp::select_text(std::string_view utf8) {
  auto child = ChildProcess::start({"xclip", "-quiet", "-selection", "primary", "-t", "UTF8_STRING", "-i"},
                                   std::string(utf8));
  ASSERT_TRUE(child) << "xclip did not start";
  selections_.push_back(std::move(*child));
  // The read goes through the paste window, not xclip, so the window's own paste path is checked
  // against the new owner.
  ASSERT_TRUE(eventually([&] { return paste_primary() == utf8; }, std::chrono::seconds(30)))
      << "xclip never took PRIMARY";
}

void XclipOtherApp::select_nothing() {
  // What an application does that drops its selection: nobody owns it.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  // A separate connection clears the owner, and the connection is closed at once.
  XSetSelectionOwner(d, XA_PRIMARY, None, CurrentTime);
  XCloseDisplay(d);
  ASSERT_TRUE(eventually(
      [] { return !run_output({"xclip", "-o", "-selection", "primary", "-t", "TARGETS"}).has_value(); },
      std::chrono::seconds(10)))
      << "PRIMARY still has an owner";
}

PasteWindow* XclipOtherApp::paste_window() {
  // Opened on first use and kept after that. If opening fails, every later call reports a failure
  // again and returns null.
  if (!paste_window_) paste_window_ = PasteWindow::open();
  if (!paste_window_) ADD_FAILURE() << "no X display for the paste window";
  return paste_window_.get();
}

// 0 stands for no window when the display could not be opened.
platform::WindowHandle XclipOtherApp::window() { return paste_window() ? paste_window()->id() : 0; }

std::optional<std::string> XclipOtherApp::paste_primary() {
  return paste_window() ? paste_window()->paste("PRIMARY") : std::nullopt;
}

std::optional<std::string> XclipOtherApp::sync_tool_reads_primary() {
  return run_output({"xclip", "-o", "-selection", "primary", "-t", "UTF8_STRING"}, {}, std::chrono::seconds(20));
}

std::optional<std::string> XclipOtherApp::paste_text() { return xclip_paste("UTF8_STRING"); }
std::optional<std::string> XclipOtherApp::paste_html() { return xclip_paste("text/html"); }
std::optional<std::string> XclipOtherApp::paste_rtf() { return xclip_paste("text/rtf"); }

std::optional<std::vector<std::string>> XclipOtherApp::paste_files() {
  auto list = xclip_paste("text/uri-list");
  if (!list) return std::nullopt;
  std::vector<std::string> paths;
  std::size_t pos = 0;
  while (pos < list->size()) {
    std::size_t eol = list->find('\n', pos);
    std::string line = list->substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? list->size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line that is not a file URI is kept as an empty path.
    if (!line.empty()) paths.push_back(path_of(line));
  }
  return paths;
}

std::optional<std::vector<std::uint8_t>> XclipOtherApp::paste_png() {
  auto png = xclip_paste("image/png");
  if (!png) return std::nullopt;
  // Each byte of the pasted string is copied unchanged into the vector.
  return std::vector<std::uint8_t>(png->begin(), png->end());
}

}  // namespace tessary::testing
