// The whole program built with AddressSanitizer, LeakSanitizer and
// UndefinedBehaviorSanitizer (preset asan) through a short session of a
// user: idle, a copy, the panel, the settings, quit. Built only there;
// scripts/sanitizers.sh runs it on the virtual desktop.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "scenario.h"

namespace tessary::e2e {
namespace {

const std::string kSuppressions = TESSARY_SANITIZER_SUPPRESSIONS;

class SanitizedProgram : public Scenario {
 protected:
  void SetUp() override {
    // The program inherits these; its reports go to its standard error,
    // which the session keeps. Full stacks of each allocation, through the
    // libraries built without frame pointers, are what the leak
    // suppressions match against.
    ::setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:strict_string_checks=1:fast_unwind_on_malloc=0", 1);
    ::setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
    ::setenv("LSAN_OPTIONS", ("suppressions=" + kSuppressions + "/lsan.supp:print_suppressions=0").c_str(), 1);
    // GLib's own slab allocator would hide a GObject the program forgets.
    ::setenv("G_SLICE", "always-malloc", 1);
    Scenario::SetUp();
  }

  std::string program_stderr() const {
    std::ifstream in(session.home() / "stderr.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The sanitizers' reports on the program's standard error, from the first
  // one on; empty when there is none.
  std::string reports() const {
    const std::string all = program_stderr();
    std::size_t first = std::string::npos;
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
      first = std::min(first, all.find(mark));
    if (first == std::string::npos) return {};
    return all.substr(all.rfind('\n', first) == std::string::npos ? 0 : all.rfind('\n', first) + 1);
  }

  bool carries_asan() const {
    std::ifstream maps("/proc/" + std::to_string(session.pid()) + "/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.find("libasan") != std::string::npos) return true;
    return false;
  }
};

TEST_F(SanitizedProgram, IdleCopyPanelSettingsAndQuitRaiseNoReport) {
  start();
  ASSERT_TRUE(carries_asan()) << Session::program() << " was not built with AddressSanitizer";
  start_field();

  // The page's script engine tears its first garbage collection down about
  // ten seconds after the start.
  std::this_thread::sleep_for(20s);
  ASSERT_TRUE(session.running()) << "the program ended while idle:\n" << reports();

  copy("sanitized words");
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut\n" << reports();
  ASSERT_TRUE(press({"Return"}));
  EXPECT_EQ(field_becomes("sanitized words"), "sanitized words");

  ASSERT_TRUE(open_tray_menu()) << "the tray menu did not open\n" << reports();
  ASSERT_TRUE(press({"Down", "Down", "Return"}));  // "Open Tessary", "Settings…"
  ASSERT_TRUE(focused("Tessary Settings")) << "no settings window from the tray menu\n" << reports();
  flip_preview_switch(false);
  close_settings();

  ASSERT_TRUE(open_tray_menu()) << "the tray menu did not open\n" << reports();
  ASSERT_TRUE(press({"Up", "Return"}));  // the last item, "Quit Tessary"
  const auto code = session.process()->wait(120s);
  const std::string found = reports();
  EXPECT_TRUE(found.empty()) << "the sanitizers reported:\n" << found;
  EXPECT_EQ(code, std::optional<int>(0)) << "the program did not end with code 0";
}

}  // namespace
}  // namespace tessary::e2e
