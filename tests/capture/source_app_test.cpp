/*
 * Checks how the program names the application a copy came from. path_file_name and file_stem
 * split a path. file_description reads the description string of the first translation in a
 * version resource. foreground_source_app joins the front window, its process path, descriptions,
 * per-class application files and class claims into a SourceApp of display name, lower-cased stem
 * and path. foreground_app_window and window_class_name cover the window side alone. Each case
 * builds a fresh FakeBackend, adds and activates a window, then registers process data, so nothing
 * set for one case reaches the next.
 */
#include "capture/source_app.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "capture/foreground_window.h"
#include "capture/window_class.h"
#include "platform/fake/fake_platform.h"

namespace tessary {
namespace {

using platform::FakeBackend;
using platform::FakeWindow;
using platform::VersionResource;

// The one handle every case uses. The window helper and activate both refer to it, so
// activate(kWindow) puts the helper's window in front, and adding another window with it replaces
// the earlier one.
constexpr platform::WindowHandle kWindow = 42;
// The window's process id; add_process(kPid, ...) is what links the front window to an executable
// path.
constexpr std::uint32_t kPid = 4200;

// Builds a non-iconic window on kWindow and kPid. The title defaults to empty, which the
// frame-host cases use to reach the no-title branch.
FakeWindow window(std::u16string class_name, std::u16string title = u"") {
  return FakeWindow{.handle = kWindow, .class_name = std::move(class_name), .title = std::move(title),
                    .process_id = kPid, .thread_id = 4201, .iconic = false};
}

// path_file_name takes the last path component, skipping a trailing slash or a trailing "."
// component, and yields nothing for "..", the root or an empty path. file_stem cuts at the last
// dot unless that dot is the first character: "..double" has its last dot at index 1, so the stem
// is ".", while ".hidden" keeps its only dot at index 0 and stays whole.
TEST(PathRules, FileNameAndStem) {
  struct Case {
    std::string path;
    std::optional<std::string> name;
    std::string stem;
  };
  const Case cases[] = {
      {"/usr/bin/gedit", "gedit", "gedit"},
      {"/opt/App/Editor.EXE", "Editor.EXE", "Editor"},
      {"/opt/my.app.v2.bin", "my.app.v2.bin", "my.app.v2"},
      {"/home/u/.hidden", ".hidden", ".hidden"},
      {"/home/u/trailing.", "trailing.", "trailing"},
      {"/home/u/..double", "..double", "."},
      {"/opt/app/", "app", "app"},
      {"/opt/app/.", "app", "app"},
      {"/opt/app/..", std::nullopt, ""},
      {"/", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  // The stem is checked only when a name came back; the empty stems in the nullopt cases are never
  // compared.
  for (const auto& c : cases) {
    const auto name = path_file_name(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    if (name) {
      EXPECT_EQ(file_stem(*name), c.stem) << c.path;
    }
  }
}

// file_description looks only at the first listed translation. Its language and code page become
// eight lower-case hex digits in the key, so {0x0C0A, 0x04E4} reads
// \StringFileInfo\0c0a04e4\FileDescription. The value loses leading and trailing blanks, U+3000
// and NULs. If nothing is left the result is nullopt, and an unpaired surrogate becomes U+FFFD.
TEST(FileDescription, FirstTranslationOnly) {
  struct Case {
    const char* name;
    std::optional<VersionResource> resource;
    std::optional<std::string> expected;
  };
  // The key for the translation {0x0409, 0x04b0}. In the "later language ignored" case that
  // translation is listed second, so its string is never read.
  const std::string us = "\\StringFileInfo\\040904b0\\FileDescription";
  const Case cases[] = {
      {"no resource", std::nullopt, std::nullopt},
      {"no translations", VersionResource{{}, {{us, u"Editor"}}}, std::nullopt},
      {"plain", VersionResource{{{0x0409, 0x04b0}}, {{us, u"Text Editor"}}}, "Text Editor"},
      {"trailing NULs and blanks",
       VersionResource{{{0x0409, 0x04b0}}, {{us, std::u16string(u" Text Editor \u3000\0\0", 16)}}},
       "Text Editor"},
      {"only NULs", VersionResource{{{0x0409, 0x04b0}}, {{us, std::u16string(u"\0\0", 2)}}}, std::nullopt},
      {"blank", VersionResource{{{0x0409, 0x04b0}}, {{us, u" \t "}}}, std::nullopt},
      {"empty", VersionResource{{{0x0409, 0x04b0}}, {{us, u""}}}, std::nullopt},
      {"later language ignored",
       VersionResource{{{0x0407, 0x04e4}, {0x0409, 0x04b0}}, {{us, u"Editor"}}}, std::nullopt},
      {"lower-case hex",
       VersionResource{{{0x0C0A, 0x04E4}}, {{"\\StringFileInfo\\0c0a04e4\\FileDescription", u"Editor"}}},
       "Editor"},
      {"unpaired surrogate", VersionResource{{{0x0409, 0x04b0}}, {{us, u"Ed\xD800it"}}}, "Ed\uFFFDit"},
  };
  // A fresh backend per case, so a resource set for one case does not survive into a case that
  // expects none.
  for (const auto& c : cases) {
    FakeBackend backend;
    if (c.resource) backend.processes.set_version_resource("/bin/ed", *c.resource);
    EXPECT_EQ(file_description(backend.processes, "/bin/ed"), c.expected) << c.name;
  }
}

// The name is the description when it is not blank, else the file stem as spelled. In every case
// here the middle field is the stem lower-cased with full Unicode mapping, so U+0130 becomes i
// followed by U+0307. The frame-host rule is chosen by the lower-cased stem applicationframehost,
// not by the class: the untrimmed-title case uses class "A". A non-empty title then wins over the
// description, and without a title the stem is used even though a description exists.
TEST(ForegroundSourceApp, Cases) {
  struct Case {
    const char* name;
    std::u16string class_name;
    std::u16string title;
    std::optional<std::u16string> path;  // absent: the process cannot be opened
    std::optional<std::u16string> description;
    std::optional<SourceApp> expected;
  };
  // Built so the success case sits at exactly 1023 UTF-16 units and the next case, one unit
  // longer, is refused. With no dot, the whole 1022-unit component is both name and stem.
  const std::u16string long_path = u"/" + std::u16string(1022, u'a');  // 1023 units
  const Case cases[] = {
      {"described", u"Gedit", u"notes", u"/usr/bin/gedit", u"Text Editor",
       SourceApp{"Text Editor", "gedit", "/usr/bin/gedit"}},
      {"no description: stem as spelled", u"X", u"", u"/opt/App/EDITOR.EXE", std::nullopt,
       SourceApp{"EDITOR", "editor", "/opt/App/EDITOR.EXE"}},
      {"blank description", u"X", u"", u"/opt/tool.bin", u" \0", SourceApp{"tool", "tool", "/opt/tool.bin"}},
      {"full lower-case mapping", u"X", u"", u"/opt/\u00c9D\u0130T", std::nullopt,
       SourceApp{"\u00c9D\u0130T", "\u00e9di\u0307t", "/opt/\u00c9D\u0130T"}},
      {"frame host takes the title", u"ApplicationFrameWindow", u"Calculator",
       u"C:/Windows/ApplicationFrameHost.exe", u"Application Frame Host",
       SourceApp{"Calculator", "applicationframehost", "C:/Windows/ApplicationFrameHost.exe"}},
      {"frame host without a title", u"ApplicationFrameWindow", u"", u"/w/APPLICATIONFRAMEHOST.exe",
       u"Application Frame Host",
       SourceApp{"APPLICATIONFRAMEHOST", "applicationframehost", "/w/APPLICATIONFRAMEHOST.exe"}},
      {"frame host title not trimmed", u"A", u" Mail \xDC00", u"/w/ApplicationFrameHost", std::nullopt,
       SourceApp{" Mail \uFFFD", "applicationframehost", "/w/ApplicationFrameHost"}},
      {"longest path that fits", u"X", u"", long_path, std::nullopt,
       SourceApp{utf16_to_utf8(long_path.substr(1)), utf16_to_utf8(long_path.substr(1)),
                 utf16_to_utf8(long_path)}},
      {"path too long", u"X", u"", long_path + u"a", std::nullopt, std::nullopt},
      {"process cannot be opened", u"X", u"", std::nullopt, std::nullopt, std::nullopt},
      {"path without a file name", u"X", u"", u"/opt/..", std::nullopt, std::nullopt},
      {"taskbar", u"Shell_TrayWnd", u"", u"/usr/bin/panel", std::nullopt, std::nullopt},
      {"second taskbar", u"Shell_SecondaryTrayWnd", u"", u"/usr/bin/panel", std::nullopt, std::nullopt},
      {"overflow area", u"NotifyIconOverflowWindow", u"", u"/usr/bin/panel", std::nullopt, std::nullopt},
      {"class compared exactly", u"shell_traywnd", u"", u"/usr/bin/panel", std::nullopt,
       SourceApp{"panel", "panel", "/usr/bin/panel"}},
  };
  // The window goes in front before the process exists. Without a path the process cannot be
  // opened and no description is registered.
  for (const auto& c : cases) {
    FakeBackend backend;
    backend.windows.add_window(window(c.class_name, c.title));
    backend.windows.activate(kWindow);
    if (c.path) {
      backend.processes.add_process(kPid, *c.path);
      // Descriptions are keyed by the UTF-8 form of the path, so the path handed to the lookup
      // must match in UTF-8.
      if (c.description) backend.processes.set_description(utf16_to_utf8(*c.path), *c.description);
    }
    EXPECT_EQ(foreground_source_app(backend.windows, backend.processes), c.expected) << c.name;
  }
}

// Several applications behind one executable: the file the system names for
// the executable and the window's class stands for the application.
TEST(ForegroundSourceApp, TheApplicationFileOfTheWindowNamesIt) {
  struct Case {
    const char* name;
    std::u16string class_name;
    std::optional<SourceApp> expected;
  };
  // set_application_file ties the executable and the class libreoffice-writer to this file. When
  // the window's class matches, the file replaces the executable: its description names the app
  // and its stem, with .desktop dropped, is the key. Any other class falls back to soffice.bin,
  // whose stem soffice is also the name because no description is registered for it.
  const std::string writer = "/usr/share/applications/libreoffice-writer.desktop";
  const Case cases[] = {
      {"the file's description and stem", u"libreoffice-writer",
       SourceApp{"LibreOffice Writer", "libreoffice-writer", writer}},
      {"no file for this class: the executable", u"LibreOffice 7.4",
       SourceApp{"soffice", "soffice", "/usr/lib/libreoffice/program/soffice.bin"}},
  };
  for (const auto& c : cases) {
    FakeBackend backend;
    backend.windows.add_window(window(c.class_name));
    backend.windows.activate(kWindow);
    backend.processes.add_process(kPid, u"/usr/lib/libreoffice/program/soffice.bin");
    backend.processes.set_application_file(u"/usr/lib/libreoffice/program/soffice.bin", u"libreoffice-writer",
                                           utf8_to_utf16(writer));
    backend.processes.set_description(writer, u"LibreOffice Writer");
    EXPECT_EQ(foreground_source_app(backend.windows, backend.processes), c.expected) << c.name;
  }
}

// A window manager may go on naming the hidden panel as the active window: a
// copy made then is someone else's. One of the program's windows on the
// screen (text copied from its preview) names the program.
TEST(ForegroundSourceApp, OurOwnWindowOnlyWhileShown) {
  // set_current gives the fake's own process the window's pid, which is what marks the window as
  // the program's own. Hidden, it yields no source at all. Shown, it is named through its
  // application file like any other program, with the file's stem as the key.
  for (const bool shown : {false, true}) {
    FakeBackend backend;
    backend.windows.set_current(kPid, 1);
    FakeWindow w = window(u"Tessary");
    w.visible = shown;
    backend.windows.add_window(w);
    backend.windows.activate(kWindow);
    backend.processes.add_process(kPid, u"/usr/local/bin/tessary");
    backend.processes.set_application_file(u"/usr/local/bin/tessary", u"Tessary",
                                           u"/usr/local/share/applications/com.morwick.tessary.desktop");
    backend.processes.set_description("/usr/local/share/applications/com.morwick.tessary.desktop", u"Tessary");
    EXPECT_EQ(foreground_source_app(backend.windows, backend.processes),
              shown ? std::optional(SourceApp{"Tessary", "com.morwick.tessary",
                                              "/usr/local/share/applications/com.morwick.tessary.desktop"})
                    : std::nullopt)
        << (shown ? "shown" : "hidden");
  }
}

// A window whose process id is 0 is resolved through the program that claims its class. A claimed
// full path is named like a process path. A bare name with nothing installed serves as name, key
// and path alike. A claimed program with an application file for the class is named by that file,
// and an unclaimed class gives nothing.
TEST(ForegroundSourceApp, WindowWithoutAProcessIsKnownByItsClass) {
  struct Case {
    const char* name;
    std::optional<std::u16string> class_program;  // absent: no application claims the class
    std::optional<SourceApp> expected;
  };
  const Case cases[] = {
      {"claimed", u"/usr/bin/xterm", SourceApp{"XTerm", "xterm", "/usr/bin/xterm"}},
      {"not installed: the program's name", u"wterm", SourceApp{"wterm", "wterm", "wterm"}},
      {"its entry file", u"/usr/bin/xterm-launcher",
       SourceApp{"XTerm", "xterm", "/usr/share/applications/xterm.desktop"}},
      {"unclaimed", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeBackend backend;
    FakeWindow w = window(u"XTerm");
    w.process_id = 0;
    backend.windows.add_window(w);
    backend.windows.activate(kWindow);
    if (c.class_program) backend.processes.set_class_executable(u"XTerm", *c.class_program);
    // Registered in every case, so only the class claim decides which entry is reached; in the
    // unclaimed case these descriptions go unused.
    backend.processes.set_description("/usr/bin/xterm", u"XTerm");
    backend.processes.set_application_file(u"/usr/bin/xterm-launcher", u"XTerm",
                                           u"/usr/share/applications/xterm.desktop");
    backend.processes.set_description("/usr/share/applications/xterm.desktop", u"XTerm");
    EXPECT_EQ(foreground_source_app(backend.windows, backend.processes), c.expected) << c.name;
  }
}

// A process exists but no window was activated, so there is nothing to name.
TEST(ForegroundSourceApp, NothingInFront) {
  FakeBackend backend;
  backend.processes.add_process(kPid, u"/usr/bin/gedit");
  EXPECT_EQ(foreground_source_app(backend.windows, backend.processes), std::nullopt);
}

// Only the three tray classes, compared exactly, are refused. A trailing space or an empty class
// passes, and the focus then carries kWindow.
TEST(ForegroundAppWindow, OrdinaryWindowsOnly) {
  struct Case {
    std::optional<std::u16string> class_name;  // absent: nothing in front
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {u"Shell_TrayWnd", false},
      {u"Shell_SecondaryTrayWnd", false},
      {u"NotifyIconOverflowWindow", false},
      {u"Shell_TrayWnd ", true},
      {u"", true},  // a class that cannot be read is not the taskbar
      {u"Gedit", true},
  };
  for (const auto& c : cases) {
    FakeBackend backend;
    if (c.class_name) {
      backend.windows.add_window(window(*c.class_name));
      backend.windows.activate(kWindow);
    }
    const auto focus = foreground_app_window(backend.windows);
    EXPECT_EQ(focus, c.expected ? std::optional<Focus>(Focus{kWindow}) : std::nullopt);
  }
}

// Class names are capped at 127 UTF-16 units: 200 units come back as 127 characters.
TEST(WindowClassName, CutToTheBuffer) {
  FakeBackend backend;
  backend.windows.add_window(window(std::u16string(200, u'c')));
  EXPECT_EQ(window_class_name(backend.windows, kWindow), std::string(127, 'c'));
  // A surrogate pair split by the cut becomes U+FFFD.
  backend.windows.add_window(window(std::u16string(126, u'c') + u"\U0001F600"));
  // 126 units plus a surrogate pair make 128. The cut keeps the high surrogate alone, which
  // converts to U+FFFD. Adding kWindow again replaced the first window's class.
  EXPECT_EQ(window_class_name(backend.windows, kWindow), std::string(126, 'c') + "\uFFFD");
}

}  // namespace
}  // namespace tessary
